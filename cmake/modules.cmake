# One directory under src/ is one module: a library target tavrin_<module>, a test binary
# tavrin_<module>_test built from its *_test.cpp files (its tests labelled with the module's name,
# for ctest -L), and fuzz targets from *_fuzz.cpp.
#
# Headers are reached as "<module>/file.hpp" through a per-module include directory that holds
# only a link to that module, so a module can include exactly what it links: an include of a
# module that is not among its DEPS fails to compile.
function(tavrin_module name)
    cmake_parse_arguments(M "" "" "DEPS;LIBS;TEST_LIBS" ${ARGN})
    set(dir ${CMAKE_SOURCE_DIR}/src/${name})
    set(inc ${CMAKE_BINARY_DIR}/include/${name})
    file(MAKE_DIRECTORY ${inc})
    if(NOT EXISTS ${inc}/${name})
        file(CREATE_LINK ${dir} ${inc}/${name} SYMBOLIC)
    endif()

    file(GLOB all_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    set(sources)
    set(tests)
    set(fuzzers)
    foreach(f ${all_sources})
        if(f MATCHES "_test\\.cpp$")
            list(APPEND tests ${f})
        elseif(f MATCHES "_fuzz\\.cpp$")
            list(APPEND fuzzers ${f})
        else()
            list(APPEND sources ${f})
        endif()
    endforeach()

    set(deps)
    foreach(d ${M_DEPS})
        list(APPEND deps tavrin_${d})
    endforeach()

    if(sources)
        add_library(tavrin_${name} STATIC ${sources})
        target_include_directories(tavrin_${name} PUBLIC ${inc})
        target_link_libraries(tavrin_${name} PUBLIC ${deps} ${M_LIBS})
    else()
        add_library(tavrin_${name} INTERFACE)
        target_include_directories(tavrin_${name} INTERFACE ${inc})
        target_link_libraries(tavrin_${name} INTERFACE ${deps} ${M_LIBS})
    endif()

    if(TAVRIN_TESTS AND tests)
        add_executable(tavrin_${name}_test ${tests})
        target_link_libraries(tavrin_${name}_test PRIVATE tavrin_${name} tavrin_testkit
            ${M_TEST_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
        gtest_discover_tests(tavrin_${name}_test
            WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
            PROPERTIES LABELS ${name}
                ENVIRONMENT "TAVRIN_SOURCE_DIR=${CMAKE_SOURCE_DIR};TAVRIN_BINARY_DIR=${CMAKE_BINARY_DIR}"
            DISCOVERY_TIMEOUT 60)
    endif()

    if(TAVRIN_FUZZ)
        foreach(f ${fuzzers})
            get_filename_component(stem ${f} NAME_WE)
            add_executable(${stem} ${f})
            target_link_libraries(${stem} PRIVATE tavrin_${name} -fsanitize=fuzzer)
            set_target_properties(${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
        endforeach()
    endif()
endfunction()
