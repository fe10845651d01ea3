// The Snippets menu: rebuilt from the user's and the project's snippets files each time it
// opens, so edits to either file show at once, and offering only what suits the active file.
#include "app/app.hpp"
#include "base/path.hpp"
#include "snippets/snippets.hpp"
#include "syntax/registry.hpp"

namespace tavrin::app {

void App::refreshSnippetsMenu() {
    std::vector<ui::Menu> menus = menu_->Menus();
    for (ui::Menu& m : menus) {
        if (m.Label == snippetsMenuLabel) {
            m.Items = snippetItems();
        }
    }
    menu_->SetMenus(std::move(menus));
}

std::string App::snippetLanguage() const {
    editor::View* v = activeView();
    if (!v) {
        return "";
    }
    const buffer::Buffer& b = v->Buffer();
    return syntax::LanguageOf(b.Path(), b.LineCount() > 0 ? b.Line(0) : "").Name();
}

std::vector<ui::MenuItem> App::snippetItems() {
    std::vector<ui::MenuItem> items;
    auto wd = WorkingDirectory();
    auto list = wd ? snippets::Load(*wd, profile_)
                   : Expected<std::vector<snippets::Snippet>>(std::unexpected(wd.error()));
    if (!list) {
        // The cause is not shown here: the menu has no room for it.
        items.push_back({"Cannot read snippets", "", nullptr, [] { return false; }});
    } else {
        auto window = [this] { return hasWindow(); };
        for (const snippets::Group& g : snippets::Groups(*list, snippetLanguage())) {
            ui::MenuItem group{g.Name};
            for (const snippets::Snippet& s : g.Snippets) {
                group.Items.push_back(
                    {s.Name, "", [this, body = s.Body] { InsertSnippet(body); }, window});
            }
            items.push_back(std::move(group));
        }
    }
    if (!items.empty()) {
        items.push_back({.Separator = true});
    }
    items.push_back({"~C~reate snippets file", "", [this] { CreateSnippets(); },
                     [this] { return !HasProjectSnippets(); }});
    items.push_back({"~O~pen snippets file", "", [this] { OpenSnippets(); },
                     [this] { return HasProjectSnippets(); }});
    return items;
}

void App::InsertSnippet(const std::string& body) {
    editor::View* v = activeView();
    if (!v) {
        return;
    }
    v->InsertSnippet(body);
    Message("Snippet inserted");
}

}  // namespace tavrin::app
