/*
 * Registers Go's whole-text highlighter and its line machine factory with the syntax registry.
 */
#include "golang/highlight.hpp"

namespace tavrin::golang {

void Register() {
    syntax::Definition def;
    def.Language = syntax::Language("go");
    def.Extensions = {".go"};
    def.Highlight = highlight;
    def.NewLineMachine = NewLineMachine;
    syntax::Register(std::move(def));
}

}  // namespace tavrin::golang
