#pragma once

#include "jsonrpc/conn.hpp"

namespace tavrin::lsp {

// The language server's framing: a header block with a Content-Length, an empty line, then
// exactly that many bytes of body. Stateless.
class Framing final : public jsonrpc::Framer {
public:
    [[nodiscard]] Expected<std::string> ReadMessage(jsonrpc::BufferedReader& r) override;
    [[nodiscard]] Status WriteMessage(jsonrpc::Stream& w, std::string_view body) override;
};

}  // namespace tavrin::lsp
