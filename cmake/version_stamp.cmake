# Writes the version stamp source OUT from the git checkout in SRC (run at every build; the file
# is rewritten only when its content changes, so an unchanged checkout relinks nothing).
#   a clean checkout of a commit tagged vX.Y.Z: stamp, commit and build time
#   any other commit: build information with the revision and whether the tree is modified
#   no git: nothing, which the program reports as "unknown"
set(stamp "")
set(commit "")
set(built "")
set(has_info "false")
set(revision "")
set(modified "false")

find_program(GIT git)
if(GIT)
    execute_process(COMMAND ${GIT} -C ${SRC} rev-parse HEAD
        OUTPUT_VARIABLE sha OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
    if(rc EQUAL 0 AND sha)
        execute_process(COMMAND ${GIT} -C ${SRC} status --porcelain --untracked-files=no
            OUTPUT_VARIABLE dirty OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        execute_process(COMMAND ${GIT} -C ${SRC} describe --tags --exact-match --match v[0-9]* HEAD
            OUTPUT_VARIABLE tag OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE tag_rc ERROR_QUIET)
        if(tag_rc EQUAL 0 AND tag AND NOT dirty)
            set(stamp "${tag}")
            set(commit "${sha}")
            string(TIMESTAMP built "%Y-%m-%dT%H:%M:%SZ" UTC)
        else()
            set(has_info "true")
            set(revision "${sha}")
            if(dirty)
                set(modified "true")
            endif()
        endif()
    endif()
endif()

set(content "// Generated at build time from the git checkout; do not edit.
namespace tavrin::version::stamped {
extern const char* const stamp = \"${stamp}\";
extern const char* const commit = \"${commit}\";
extern const char* const built = \"${built}\";
extern const bool hasBuildInfo = ${has_info};
extern const char* const mainVersion = \"(devel)\";
extern const char* const revision = \"${revision}\";
extern const char* const modified = \"${modified}\";
}  // namespace tavrin::version::stamped
")
if(EXISTS ${OUT})
    file(READ ${OUT} old)
else()
    set(old "")
endif()
if(NOT old STREQUAL content)
    file(WRITE ${OUT} "${content}")
endif()
