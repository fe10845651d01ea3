/*
 * Tests the language registry: fallback names for unknown classes, the order in which a file's
 * language is detected, the sorting and replacement of registered names, and highlighting with no
 * highlighter. The tests share the one registry of the process, so whatever a test registers stays
 * there for the tests after it. registerDetectionOnly adds languages that carry detection data but
 * no Highlight, and only when that name is not registered yet.
 */
#include "syntax/registry.hpp"

#include <gtest/gtest.h>

#include "syntax/test_support.hpp"

namespace tavrin::syntax {
namespace {

TEST(Class, NamesAndStyleKeysFallBackForUnknownValues) {
    EXPECT_EQ(String(ClassKeyword), "keyword");
    EXPECT_EQ(StyleKey(ClassLink), "syntax.link");
    // 17 is not one of the named classes: String falls back to "unknown" and StyleKey to the
    // identifier's key.
    EXPECT_EQ(String(static_cast<Class>(17)), "unknown");
    EXPECT_EQ(StyleKey(static_cast<Class>(17)), "syntax.identifier");
    EXPECT_EQ(Language().String(), "none");
    EXPECT_EQ(Language("go").String(), "go");
}

// Detection data of languages whose scanners live elsewhere; registered only where the real
// definition is absent, so that a real one is never replaced.
void registerDetectionOnly(std::string name, std::vector<std::string> exts,
                           std::vector<std::string> names, std::vector<std::string> shebangs) {
    // Register replaces a definition of the same name, so without this check a real definition and
    // its highlighter would be lost.
    if (Find(Language(name)) != nullptr) {
        return;
    }
    Definition d;
    d.Language = Language(std::move(name));
    d.Extensions = std::move(exts);
    d.Filenames = std::move(names);
    d.Shebangs = std::move(shebangs);
    Register(std::move(d));
}

TEST(Registry, LanguageOfTriesExtensionThenFileNameThenInterpreter) {
    registerDetectionOnly("go", {".go"}, {}, {});
    registerDetectionOnly("dockerfile", {".dockerfile", ".containerfile"},
                          {"Dockerfile", "Containerfile"}, {});
    registerDetectionOnly("bash", {".sh", ".bash", ".zsh"}, {},
                          {"sh", "bash", "zsh", "dash", "ksh"});
    registerDetectionOnly("markdown", {".md", ".markdown"}, {}, {});

    struct Case {
        std::string_view path, firstLine, want;
    };
    // The path's case is ignored ("main.GO", "README.MD"). Arguments after the interpreter do not
    // matter ("#!/bin/sh -e" is sh). An interpreter that no language claims ("python3") gives the
    // empty language.
    const Case cases[] = {
        {"main.GO", "", "go"},
        {"/src/pkg/x.go", "#!/bin/bash", "go"},  // extension beats interpreter
        {"build/Dockerfile.dev", "", "dockerfile"},
        {"dockerfile", "", "dockerfile"},
        {"prod.containerfile", "", "dockerfile"},
        {"notes.txt", "#!/usr/bin/env zsh", "bash"},
        {"run", "#!/bin/sh -e", "bash"},
        {"run", "#! /usr/local/bin/dash", "bash"},
        {"run", "#!/usr/bin/env python3", ""},
        {"Makefile", "", ""},
        {"script", "#!", ""},
        {"script", "#", ""},
        {"dir/", "#!/bin/bash", "bash"},
        {"README.MD", "", "markdown"},
        {".md", "", "markdown"},  // a name that is all extension
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageOf(c.path, c.firstLine), Language(std::string(c.want)))
            << c.path << " / " << c.firstLine;
    }
}

TEST(Registry, RegisteredIsSortedByByteValueAndReplacesByName) {
    // Both names claim ".zzt". 'Z' (0x5A) sorts before 'z' (0x7A), so "zz-test" comes last in byte
    // order.
    registerDetectionOnly("zz-test", {".zzt"}, {}, {});
    registerDetectionOnly("Zz-test", {".zzt"}, {}, {});
    auto names = Registered();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Both claim ".zzt": the one that comes last in byte order wins.
    EXPECT_EQ(LanguageOf("a.zzt", ""), Language("zz-test"));

    Definition again;
    again.Language = Language("zz-test");
    again.Extensions = {".zzu"};
    // This replaces the earlier "zz-test", so ".zzt" now belongs only to "Zz-test".
    Register(again);
    names = Registered();
    EXPECT_EQ(std::count(names.begin(), names.end(), Language("zz-test")), 1);
    EXPECT_EQ(LanguageOf("a.zzt", ""), Language("Zz-test"));
    EXPECT_EQ(LanguageOf("a.zzu", ""), Language("zz-test"));
}

TEST(Registry, HighlightWithoutHighlighterGivesEmptyLinePerLine) {
    registerDetectionOnly("plain-test", {".plaintest"}, {}, {});
    for (const Language& lang :
         {Language(), Language("no-such-language"), Language("plain-test")}) {
        // Empty text still counts as one line. "a\r\nb\n\nc" has three line feeds and so four
        // lists, since a carriage return does not split a line.
        EXPECT_EQ(Highlight(lang, ""), LineSpans(1));
        EXPECT_EQ(Highlight(lang, "a\n"), LineSpans(2));
        EXPECT_EQ(Highlight(lang, "a\r\nb\n\nc"), LineSpans(4));
    }
}

}  // namespace
}  // namespace tavrin::syntax
