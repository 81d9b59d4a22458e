#pragma once
// What the benchmark asks of a text structure it times beside the chunk
// zipper: a type of your own, handed in with
//
//   scripts/bench.sh --structure NAME=HEADER:TYPE
//
// or, in CMake, add_benchmark_structure(NAME HEADER TYPE [LINK <library>...]).
// HEADER defines TYPE; the benchmark then builds its programs for it and it
// appears in every table and results file under NAME.
//
// TYPE is default-constructible (an empty document) and has
//
//   void erase(std::size_t position, std::size_t count);
//   void insert(std::size_t position, std::string_view text);
//   std::size_t size() const;      // in bytes
//   std::string text() const;      // the whole document
//
// Every recorded edit is clipped before the structure sees it, by the chunk
// zipper's rule (document_edit.hpp): a deletion keeps to the part of its range
// inside the document and an insertion goes in at its position held to the
// document. So erase gets position + count <= size(), insert gets position <=
// size(), and neither is called with an empty range or text. A replay is one
// fresh document receiving every edit of a recording; nothing else is called
// during it. Afterwards text() is compared byte for byte with the recording's
// endContent (the plain replay of its edits when it has none), so a structure
// that applies an edit wrongly stops the run with a line naming it.
//
// For scripts/bench.sh --history K, TYPE must be copyable as well: the
// history is a copy of the document made with TYPE's copy constructor after
// every K-th edit and kept to the end of the replay, so a copy is a version
// that stays as it was while the document goes on (a copy that shares what
// did not change is what makes keeping one cheap). Without a copy constructor
// --history refuses the structure; the other figures do not need one.
//
// Optionally TYPE has a nested type Editor, constructible from TYPE& and with
// erase, insert and size as above: a replay then edits through one Editor
// made for it, which may keep state in locals until it is destroyed (the
// careful gap buffer keeps the gap's edges so). With --history the Editor
// goes before each copy and a new one is made for the edits after it.
//
// The header is compiled with C++20 and the include root of this tree
// (<chunkreplay/...>); it must include what TYPE needs. Libraries it needs go
// to add_benchmark_structure's LINK.

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace chunkreplay::bench {

template <class Editor>
concept TextEditor = requires(Editor& editor, const Editor& reader, std::size_t position, std::string_view text) {
    editor.erase(position, position);
    editor.insert(position, text);
    { reader.size() } -> std::convertible_to<std::size_t>;
};

template <class Structure>
concept TextStructure = std::default_initializable<Structure> && TextEditor<Structure> &&
    requires(const Structure& structure) {
    { structure.text() } -> std::convertible_to<std::string>;
};

template <class Structure>
concept WithEditor = requires {
    typename Structure::Editor;
};

template <class Structure>
struct EditorFor {
    using type = Structure&;
};
template <WithEditor Structure>
struct EditorFor<Structure> {
    static_assert(TextEditor<typename Structure::Editor>, "a structure's Editor has erase, insert and size");
    using type = typename Structure::Editor;
};

// What a replay edits, made from the structure: the structure itself, or the
// Editor it gives.
template <class Structure>
using EditorOf = typename EditorFor<Structure>::type;

}  // namespace chunkreplay::bench
