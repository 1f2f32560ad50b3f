#include "Velmo/Math/FormulaTree.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

// The generated headers define every token name as a macro; they stay in this file.
#include "FormulaLexer.h"
#include "FormulaParser.h"

namespace Velmo::Math {

namespace {

// The tree whose parse runs on this thread; the runtime's error hooks report to it.
thread_local CFormulaTree* t_activeTree = nullptr;

std::string TokenText(pANTLR3_COMMON_TOKEN token)
{
    if (token == nullptr || token->getType(token) == ANTLR3_TOKEN_EOF)
        return "end of text";
    pANTLR3_STRING text = token->getText(token);
    if (text == nullptr || text->chars == nullptr)
        return "?";
    return "'" + std::string(reinterpret_cast<const char*>(text->chars), text->len) + "'";
}

std::string Position(pANTLR3_EXCEPTION ex)
{
    return std::to_string(ex->line) + ":" + std::to_string(ex->charPositionInLine + 1);
}

// The hooks run inside the runtime's C frames, which no exception may cross.
void DisplayParserError(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8* tokenNames) noexcept
try
{
    if (t_activeTree == nullptr)
        return;
    pANTLR3_EXCEPTION ex = recognizer->state->exception;
    std::string message = "syntax error";
    if (ex != nullptr)
    {
        message += " at " + Position(ex);
        if (ex->message != nullptr)
            message += std::string(": ") + static_cast<const char*>(ex->message);
        message += " near " + TokenText(static_cast<pANTLR3_COMMON_TOKEN>(ex->token));
    }
    t_activeTree->AddDiagnostic(false, std::move(message));
}
catch (...)
{
}

void DisplayLexerError(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8* tokenNames) noexcept
try
{
    if (t_activeTree == nullptr)
        return;
    pANTLR3_EXCEPTION ex = recognizer->state->exception;
    std::string message = "lexical error";
    if (ex != nullptr)
    {
        message += " at " + Position(ex);
        char character[32];
        if (ex->c == static_cast<ANTLR3_UINT32>(ANTLR3_CHARSTREAM_EOF))
            std::snprintf(character, sizeof(character), "end of text");
        else
            std::snprintf(character, sizeof(character), "character 0x%02X", static_cast<unsigned>(ex->c));
        message += std::string(": unexpected ") + character;
    }
    t_activeTree->AddDiagnostic(true, std::move(message));
}
catch (...)
{
}

// Lexer recovery: a character that can start no token is skipped; a token that breaks off
// is dropped with the characters it had matched, and lexing goes on at the character where
// it broke. (The runtime's own recovery runs twice for a broken token and each time skips a
// character, so the one after the break was lost too: "a|b" read as "a" and "1 | 2" as "1".)
void RecoverLexer(pANTLR3_LEXER lexer) noexcept
{
    pANTLR3_INT_STREAM input = lexer->input->istream;
    if (input->index(input) == lexer->rec->state->tokenStartCharIndex)
        input->consume(input);
}

// Deepest nesting of "(" in the raw bytes. Parentheses inside string and date-time literals
// count too, which only overestimates: such literals never build into an object.
int ParenthesesDepth(const char* text)
{
    int depth = 0;
    int deepest = 0;
    for (const char* p = text; *p != 0; ++p)
    {
        if (*p == '(')
        {
            if (++depth > deepest)
                deepest = depth;
        }
        else if (*p == ')' && depth > 0)
            --depth;
    }
    return deepest;
}

EFormulaNodeKind KindOfToken(ANTLR3_UINT32 type)
{
    switch (type)
    {
    case OR: return EFormulaNodeKind::Or;
    case AND: return EFormulaNodeKind::And;
    case EQUALS: return EFormulaNodeKind::Equals;
    case NOTEQUALS: return EFormulaNodeKind::NotEquals;
    case LTH: return EFormulaNodeKind::Lth;
    case LTEQ: return EFormulaNodeKind::Lteq;
    case GT: return EFormulaNodeKind::Gt;
    case GTEQ: return EFormulaNodeKind::Gteq;
    case PLUS: return EFormulaNodeKind::Plus;
    case MINUS: return EFormulaNodeKind::Minus;
    case MULT: return EFormulaNodeKind::Mult;
    case DIV: return EFormulaNodeKind::Div;
    case MOD: return EFormulaNodeKind::Mod;
    case POW: return EFormulaNodeKind::Pow;
    case NOT: return EFormulaNodeKind::Not;
    case NEGATE: return EFormulaNodeKind::Negate;
    case PARAM: return EFormulaNodeKind::Param;
    case IDENT: return EFormulaNodeKind::Ident;
    case INTEGER: return EFormulaNodeKind::Integer;
    case FLOAT: return EFormulaNodeKind::Float;
    case DATETIME: return EFormulaNodeKind::DateTime;
    case BOOLEAN: return EFormulaNodeKind::Boolean;
    case STRING: return EFormulaNodeKind::String;
    default: return EFormulaNodeKind::Unknown;
    }
}

} // namespace

// Building a lexer and a parser costs far more than parsing a short formula (the runtime
// allocates and zeroes two large token pools for them), so each thread keeps the runtime of
// its last clean parse for the next one. Only a runtime that no tree uses any more is kept;
// a tree in use keeps its own. Nodes and tokens are only freed with the runtime, so it is
// rebuilt after MaxParses parses or MaxTextBytes of text.
struct CFormulaTree::SRuntime
{
    static constexpr int MaxParses = 256;
    static constexpr std::size_t MaxTextBytes = 16 * 1024;

    pANTLR3_INPUT_STREAM input = nullptr;
    pFormulaLexer lexer = nullptr;
    pANTLR3_COMMON_TOKEN_STREAM tokens = nullptr;
    pFormulaParser parser = nullptr;
    int parses = 0;
    std::size_t textBytes = 0;

    SRuntime() = default;
    SRuntime(const SRuntime&) = delete;
    SRuntime& operator=(const SRuntime&) = delete;

    ~SRuntime()
    {
        // The tree's nodes belong to the parser's adaptor; they go with the parser.
        if (parser != nullptr)
            parser->free(parser);
        if (tokens != nullptr)
            tokens->free(tokens);
        if (lexer != nullptr)
            lexer->free(lexer);
        if (input != nullptr)
            input->close(input);
    }

    // A runtime set up to read `bytes`: this thread's kept one, or a new one. Null when out
    // of memory.
    static SRuntime* Take(pANTLR3_UINT8 bytes, ANTLR3_UINT32 length)
    {
        SRuntime* runtime = std::exchange(Kept().runtime, nullptr);
        if (runtime != nullptr)
        {
            // A fresh token stream over the reset lexer, and a reset parser on it.
            runtime->tokens->free(runtime->tokens);
            runtime->tokens = nullptr;
            runtime->input->reuse(runtime->input, bytes, length, bytes);
            // No lexer reset: it renews the token factory's pool without freeing the old one.
            // setCharStream clears the lexer's token state, and the factory's tokens grow
            // until the runtime is renewed.
            runtime->lexer->pLexer->setCharStream(runtime->lexer->pLexer, runtime->input);
            runtime->tokens = antlr3CommonTokenStreamSourceNew(ANTLR3_SIZE_HINT, TOKENSOURCE(runtime->lexer));
            if (runtime->tokens == nullptr)
            {
                delete runtime;
                return nullptr;
            }
            runtime->parser->pParser->setTokenStream(runtime->parser->pParser, runtime->tokens->tstream);
            runtime->parser->reset(runtime->parser);
        }
        else
        {
            runtime = new SRuntime;
            runtime->input = antlr3StringStreamNew(bytes, ANTLR3_ENC_8BIT, length, bytes);
            if (runtime->input != nullptr)
                runtime->lexer = FormulaLexerNew(runtime->input);
            if (runtime->lexer != nullptr)
                runtime->tokens = antlr3CommonTokenStreamSourceNew(ANTLR3_SIZE_HINT, TOKENSOURCE(runtime->lexer));
            if (runtime->tokens != nullptr)
                runtime->parser = FormulaParserNew(runtime->tokens);
            if (runtime->parser == nullptr)
            {
                delete runtime;
                return nullptr;
            }
            runtime->lexer->pLexer->rec->displayRecognitionError = DisplayLexerError;
            runtime->lexer->pLexer->recover = RecoverLexer;
            runtime->parser->pParser->rec->displayRecognitionError = DisplayParserError;
        }
        ++runtime->parses;
        runtime->textBytes += length;
        return runtime;
    }

    // Keeps a runtime whose parse went through without errors for this thread's next parse
    // (unless one is kept already); frees any other.
    static void Give(SRuntime* runtime, bool clean)
    {
        SKept& kept = Kept();
        if (clean && runtime->parses < MaxParses && runtime->textBytes < MaxTextBytes && kept.runtime == nullptr)
            kept.runtime = runtime;
        else
            delete runtime;
    }

private:
    struct SKept
    {
        SRuntime* runtime = nullptr;
        SKept() = default;
        SKept(const SKept&) = delete;
        SKept& operator=(const SKept&) = delete;
        ~SKept() { delete runtime; }
    };
    static SKept& Kept()
    {
        thread_local SKept kept;
        return kept;
    }
};

EFormulaNodeKind CFormulaNode::GetKind() const
{
    if (m_node == nullptr)
        return EFormulaNodeKind::Unknown;
    return KindOfToken(m_node->getType(m_node));
}

std::string_view CFormulaNode::GetText() const
{
    if (m_node == nullptr)
        return {};
    pANTLR3_STRING text = m_node->getText(m_node);
    if (text == nullptr || text->chars == nullptr)
        return {};
    return std::string_view(reinterpret_cast<const char*>(text->chars), text->len);
}

int CFormulaNode::GetChildCount() const
{
    if (m_node == nullptr)
        return 0;
    return static_cast<int>(m_node->getChildCount(m_node));
}

CFormulaNode CFormulaNode::GetChild(int index) const
{
    if (m_node == nullptr || index < 0 || index >= GetChildCount())
        return CFormulaNode();
    return CFormulaNode(static_cast<pANTLR3_BASE_TREE>(m_node->getChild(m_node, static_cast<ANTLR3_UINT32>(index))));
}

const char* GetFormulaNodeKindName(EFormulaNodeKind kind)
{
    static const char* const names[] = {"?",     "OR",   "AND",     "EQUALS", "NOTEQUALS", "LTH",     "LTEQ",
                                        "GT",    "GTEQ", "PLUS",    "MINUS",  "MULT",      "DIV",     "MOD",
                                        "POW",   "NOT",  "NEGATE",  "PARAM",  "IDENT",     "INTEGER", "FLOAT",
                                        "DATETIME", "BOOLEAN", "STRING"};
    const auto index = static_cast<std::size_t>(kind);
    return index < sizeof(names) / sizeof(names[0]) ? names[index] : "?";
}

CFormulaTree::~CFormulaTree()
{
    Release();
}

void CFormulaTree::Release()
{
    const bool clean = m_root != nullptr && m_syntaxErrors == 0 && m_lexicalErrors == 0;
    m_root = nullptr;
    if (m_runtime == nullptr)
        return;
    SRuntime::Give(std::exchange(m_runtime, nullptr), clean);
}

void CFormulaTree::AddDiagnostic(bool lexical, std::string message)
{
    if (lexical)
        ++m_lexicalErrors;
    if (m_firstMessage.empty())
        m_firstMessage = std::move(message);
}

bool CFormulaTree::Parse(const char* text)
{
    Release();
    m_syntaxErrors = 0;
    m_lexicalErrors = 0;
    m_firstMessage.clear();

    if (text == nullptr)
    {
        m_syntaxErrors = 1;
        m_firstMessage = "no formula text";
        return false;
    }
    const std::size_t length = std::strlen(text);
    if (length > MaxTextLength)
    {
        m_syntaxErrors = 1;
        m_firstMessage = "formula text longer than " + std::to_string(MaxTextLength) + " bytes";
        return false;
    }
    if (ParenthesesDepth(text) > MaxParenthesesDepth)
    {
        m_syntaxErrors = 1;
        m_firstMessage = "formula nested deeper than " + std::to_string(MaxParenthesesDepth) + " parentheses";
        return false;
    }

    auto* bytes = reinterpret_cast<pANTLR3_UINT8>(const_cast<char*>(text));
    m_runtime = SRuntime::Take(bytes, static_cast<ANTLR3_UINT32>(length));
    if (m_runtime == nullptr)
    {
        m_syntaxErrors = 1;
        m_firstMessage = "out of memory for the formula parser";
        return false;
    }

    CFormulaTree* outer = t_activeTree;
    t_activeTree = this;
    FormulaParser_formula_return result = m_runtime->parser->formula(m_runtime->parser);
    t_activeTree = outer;

    pANTLR3_BASE_RECOGNIZER recognizer = m_runtime->parser->pParser->rec;
    m_syntaxErrors = static_cast<int>(recognizer->getNumberOfSyntaxErrors(recognizer));
    if (m_syntaxErrors == 0 && result.tree == nullptr)
    {
        m_syntaxErrors = 1;
        m_firstMessage = "formula without a tree";
    }
    if (m_syntaxErrors != 0)
        return false;
    m_root = result.tree;
    return true;
}

CFormulaNode CFormulaTree::GetRoot() const
{
    return CFormulaNode(m_root);
}

std::string CFormulaTree::ToString() const
{
    std::string out;
    if (m_root == nullptr)
        return out;
    // Iterative, so that a long chain of operators cannot exhaust the stack.
    struct SFrame
    {
        CFormulaNode node;
        int next;
    };
    std::vector<SFrame> stack;
    // A call is "(name args...)", even without arguments; other leaves show their text and
    // inner nodes their kind.
    auto open = [&](CFormulaNode node, bool underParam) {
        if (!out.empty() && out.back() != '(')
            out += ' ';
        const EFormulaNodeKind kind = node.GetKind();
        const bool call = kind == EFormulaNodeKind::Ident && !underParam;
        if (node.GetChildCount() == 0 && !call)
        {
            out += node.GetText();
            return;
        }
        out += '(';
        if (call)
            out += node.GetText();
        else
            out += GetFormulaNodeKindName(kind);
        stack.push_back({node, 0});
    };
    open(CFormulaNode(m_root), false);
    while (!stack.empty())
    {
        SFrame& frame = stack.back();
        if (frame.next < frame.node.GetChildCount())
        {
            const CFormulaNode child = frame.node.GetChild(frame.next++);
            open(child, frame.node.GetKind() == EFormulaNodeKind::Param);
        }
        else
        {
            out += ')';
            stack.pop_back();
        }
    }
    return out;
}

} // namespace Velmo::Math
