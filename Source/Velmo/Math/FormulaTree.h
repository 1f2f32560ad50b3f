#pragma once

// The syntax tree of one formula text, made by the generated lexer and parser on the ANTLR 3
// C runtime. The runtime's diagnostics never reach standard error: they are counted and the
// first one is kept for the caller. Outside text is guarded before the parser sees it (length
// and nesting are capped), so any input gives a result, never a crash.

#include <string>
#include <string_view>

struct ANTLR3_BASE_TREE_struct;

namespace Velmo::Math {

// Kinds of tree nodes; the fourteen binary operators run from Or to Pow.
enum class EFormulaNodeKind
{
    Unknown,
    Or,
    And,
    Equals,
    NotEquals,
    Lth,
    Lteq,
    Gt,
    Gteq,
    Plus,
    Minus,
    Mult,
    Div,
    Mod,
    Pow,
    Not,
    Negate,
    Param,
    Ident,
    Integer,
    Float,
    DateTime,
    Boolean,
    String,
};

// A view of one node; valid while the tree that made it lives. A null view has no kind,
// no text and no children.
class CFormulaNode
{
public:
    explicit CFormulaNode(ANTLR3_BASE_TREE_struct* node = nullptr) : m_node(node) {}

    bool IsNull() const { return m_node == nullptr; }
    EFormulaNodeKind GetKind() const;
    // The characters of the node's token as written; "PARAM" and "NEGATE" for those nodes.
    std::string_view GetText() const;
    int GetChildCount() const;
    // A null view outside the children.
    CFormulaNode GetChild(int index) const;

private:
    ANTLR3_BASE_TREE_struct* m_node;
};

// Name of a node kind as the grammar spells its token ("POW", "PARAM", ...).
const char* GetFormulaNodeKindName(EFormulaNodeKind kind);

// Owns the lexer, parser and tree of one parse. Not copyable; use on one thread.
class CFormulaTree
{
public:
    // Texts longer than this are refused without parsing.
    static constexpr std::size_t MaxTextLength = 64 * 1024;
    // Deepest nesting of parentheses the parser is given: each level costs it a dozen
    // stack frames, about 2 KiB in an optimised build and far more in a sanitizer build.
    static constexpr int MaxParenthesesDepth = 48;

    CFormulaTree() = default;
    CFormulaTree(const CFormulaTree&) = delete;
    CFormulaTree& operator=(const CFormulaTree&) = delete;
    ~CFormulaTree();

    // Parses `text` (null and refused texts count as one syntax error). True when the text
    // parsed without a syntax error; lexical errors are skipped and do not count.
    bool Parse(const char* text);

    // The tree when the last parse had no syntax error, otherwise a null view.
    CFormulaNode GetRoot() const;
    int GetSyntaxErrorCount() const { return m_syntaxErrors; }
    int GetLexicalErrorCount() const { return m_lexicalErrors; }
    // The first diagnostic of the last parse, empty when there was none.
    const std::string& GetFirstMessage() const { return m_firstMessage; }

    // The tree in LISP form with kind names and leaf texts, e.g. "(POW (NEGATE 2) 2)";
    // empty without a tree.
    std::string ToString() const;

    // Called by the runtime's error hooks.
    void AddDiagnostic(bool lexical, std::string message);

private:
    void Release();

    struct SRuntime;
    SRuntime* m_runtime = nullptr;
    ANTLR3_BASE_TREE_struct* m_root = nullptr;
    int m_syntaxErrors = 0;
    int m_lexicalErrors = 0;
    std::string m_firstMessage;
};

} // namespace Velmo::Math
