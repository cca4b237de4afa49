/*
 * Turns script source into tokens and then gives those tokens their meaning. Code_Lex copies the
 * source into a padded work buffer and scans it token by token into a list that ends with TOK_END.
 * Code_Resolve then walks that list and writes one resolved token for each: names become
 * functions, constants or variables, and literals become values. Both passes clear the pending
 * error when they start and reuse the blocks of the list they are given. The work buffer and the
 * memo of names are shared by all calls, so one pass must finish before the same pass starts on
 * another text.
 */
#include "Files/Code/Code_Lex.h"

#include <cstring>
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_NameHash.h"
#include "Files/Code/Code_Variable.h"
#include "Platform/MemoryManager.h"

namespace {
// While this is null, a name not followed by an opening parenthesis becomes a variable.
IdentifierResolver g_resolver = nullptr;

struct Keyword {
    const char* word;
    int32_t kind;
};
// Matching is case-sensitive, so "If" is a plain name. NextToken looks up only words of 2 to 9
// letters, the range these words span; a longer keyword added here needs that test widened too.
constexpr Keyword kKeywords[] = {
    {"begin", TOK_BEGIN},      {"end", TOK_END_BLOCK},   {"if", TOK_IF},           {"then", TOK_THEN},
    {"else", TOK_ELSE},        {"while", TOK_WHILE},     {"do", TOK_DO},           {"for", TOK_FOR},
    {"until", TOK_UNTIL},      {"repeat", TOK_REPEAT},   {"exit", TOK_EXIT},       {"break", TOK_BREAK},
    {"continue", TOK_CONTINUE}, {"with", TOK_WITH},      {"return", TOK_RETURN},   {"switch", TOK_SWITCH},
    {"case", TOK_CASE},        {"default", TOK_DEFAULT}, {"var", TOK_VAR},         {"globalvar", TOK_GLOBALVAR},
    {"and", TOK_AND},          {"or", TOK_OR},           {"not", TOK_NOT},         {"div", TOK_DIV},
    {"mod", TOK_MOD},          {"xor", TOK_XOR},
};

struct Operator {
    const char* text;
    int32_t kind;
};
constexpr Operator kTwoChar[] = {
    {":=", TOK_ASSIGN},       {"+=", TOK_ASSIGN_PLUS},  {"-=", TOK_ASSIGN_MINUS}, {"*=", TOK_ASSIGN_TIMES},
    {"/=", TOK_ASSIGN_DIVIDE}, {"|=", TOK_ASSIGN_OR},   {"&=", TOK_ASSIGN_AND},   {"^=", TOK_ASSIGN_XOR},
    {"&&", TOK_AND},          {"||", TOK_OR},           {"<=", TOK_LESS_EQUAL},   {"==", TOK_EQUAL},
    {"!=", TOK_NOT_EQUAL},    {"<>", TOK_NOT_EQUAL},    {">=", TOK_GREATER_EQUAL}, {"^^", TOK_XOR},
    {"<<", TOK_SHIFT_LEFT},   {">>", TOK_SHIFT_RIGHT},
};
// A single "=" gives the same kind as ":=", while "==" has a kind of its own. Braces give the same
// kinds as begin and end.
constexpr Operator kOneChar[] = {
    {"{", TOK_BEGIN}, {"}", TOK_END_BLOCK}, {"=", TOK_ASSIGN},  {"(", TOK_OPEN},       {")", TOK_CLOSE},
    {";", TOK_SEMICOLON}, {",", TOK_COMMA}, {"[", TOK_OPEN_INDEX}, {"]", TOK_CLOSE_INDEX}, {".", TOK_DOT},
    {":", TOK_COLON}, {"!", TOK_NOT},       {"<", TOK_LESS},    {">", TOK_GREATER},    {"+", TOK_PLUS},
    {"-", TOK_MINUS}, {"*", TOK_TIMES},     {"/", TOK_DIVIDE},  {"%", TOK_MOD},        {"|", TOK_BIT_OR},
    {"&", TOK_BIT_AND}, {"^", TOK_BIT_XOR}, {"~", TOK_BIT_NOT},
};

// The operators by their characters: the kind of the one-character operator (0 for none), and
// for a first character that starts some two-character operator the row of the kinds by
// second character (row 0 is none).
struct OperatorTable {
    // Kind 0 marks an empty cell here and in the two-character rows, so an operator's kind must
    // not be 0.
    int32_t one[256] = {};
    uint8_t twoRow[256] = {};
    // The two-character operators start with 12 different characters, which take rows 1 to 12.
    // Since the table is built at compile time, running past row 15 would fail to compile rather
    // than overwrite memory.
    int32_t two[16][128] = {};
    constexpr OperatorTable() {
        for (const Operator& o : kOneChar) one[static_cast<unsigned char>(o.text[0])] = o.kind;
        int rows = 0;
        for (const Operator& o : kTwoChar) {
            uint8_t& row = twoRow[static_cast<unsigned char>(o.text[0])];
            // The first operator seen with a given first character opens its row: ":=" takes row
            // 1, and "<=", "<>" and "<<" all share one row.
            if (!row) row = static_cast<uint8_t>(++rows);
            int32_t& kind = two[row][static_cast<unsigned char>(o.text[1]) & 127];
            if (!kind) kind = o.kind;  // the first listed wins, as a search in order would find
        }
    }
};
constexpr OperatorTable kOperators{};

constexpr size_t Length(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// The keywords by first letter: a word is compared only with the few that share its first
// letter and length.
struct KeywordTable {
    struct Entry {
        const char* word;
        int32_t length;
        int32_t kind;
    };
    Entry entries[sizeof kKeywords / sizeof kKeywords[0]] = {};
    uint8_t first[27] = {};  // entries of letter c are first[c - 'a'] .. first[c - 'a' + 1] - 1
    constexpr KeywordTable() {
        int n = 0;
        for (int c = 0; c < 26; ++c) {
            first[c] = static_cast<uint8_t>(n);
            for (const Keyword& k : kKeywords)
                if (k.word[0] == 'a' + c) entries[n++] = Entry{k.word, static_cast<int32_t>(Length(k.word)), k.kind};
        }
        // The closing bound lets the last letter use the same range test as the others. A letter
        // without keywords gets an empty range.
        first[26] = static_cast<uint8_t>(n);
    }
    // Answers TOK_IDENT when no keyword matches. The word is not zero-terminated, so n sets its
    // end. For "width", both "while" and "with" are candidates by letter; "with" fails on length
    // and "while" on its second character.
    int32_t Find(const char* word, int32_t n) const {
        const char c = word[0];
        if (c < 'a' || c > 'z') return TOK_IDENT;
        for (int i = first[c - 'a']; i < first[c - 'a' + 1]; ++i) {
            const Entry& e = entries[i];
            if (e.length != n) continue;
            int32_t j = 1;
            while (j < n && e.word[j] == word[j]) ++j;
            if (j == n) return e.kind;
        }
        return TOK_IDENT;
    }
};
constexpr KeywordTable kKeywordTable{};

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHex(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Bit 1: a word may start with the byte; bit 2: a word may go on with it.
struct WordTable {
    uint8_t bits[256] = {};
    constexpr WordTable() {
        for (int c = 0; c < 256; ++c) {
            const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
            // A letter or underscore gets 3, a digit 2 and any other byte 0, so bytes from 128 up
            // are never part of a word.
            bits[c] = static_cast<uint8_t>((start ? 1 : 0) | ((start || (c >= '0' && c <= '9')) ? 2 : 0));
        }
    }
};
constexpr WordTable kWordBytes{};
inline bool IsWordStart(char c) { return kWordBytes.bits[static_cast<unsigned char>(c)] & 1; }
inline bool IsWordChar(char c) { return kWordBytes.bits[static_cast<unsigned char>(c)] & 2; }

// The source followed by three spaces; kept between compilations, grown, never shrunk.
std::vector<char>& WorkBuffer() {
    static auto* b = new std::vector<char>();
    return *b;
}

// Adds a token, copying its text with a closing zero into the list's shared text block. A null
// text stores no text and an offset of -1. The text passed in must not lie in that block, which
// may move before the copy is made. False means a block could not grow.
inline bool Append(TokenList* list, int32_t kind, const char* text, size_t len, int32_t position) {
    if (list->count >= list->capacity) {
        int32_t cap = list->capacity < 16 ? 16 : list->capacity * 2;
        auto* grown = static_cast<Token*>(MEM_REALLOC(list->tokens, static_cast<int64_t>(cap) * sizeof(Token)));
        if (!grown) return false;
        list->tokens = grown;
        list->capacity = cap;
    }
    Token& t = list->tokens[list->count++];
    t.kind = kind;
    t.length = text ? static_cast<int32_t>(len) : 0;
    t.text = nullptr;
    t.position = position;
    t.textOffset = -1;
    if (text) {
        // The extra byte is for the closing zero. With a capacity of 256 and a need of 300, the
        // block doubles once to 512.
        int64_t need = list->textsUsed + static_cast<int64_t>(len) + 1;
        if (need > list->textsCapacity) {
            int64_t cap = list->textsCapacity < 256 ? 256 : list->textsCapacity;
            while (cap < need) cap *= 2;
            char* before = list->texts;
            auto* grown = static_cast<char*>(MEM_REALLOC(list->texts, cap));
            if (!grown) return false;
            list->texts = grown;
            list->textsCapacity = cap;
            // Text pointers stored in earlier tokens are stale from here on. Their offsets stay
            // valid, and Code_Lex rebuilds the pointers from them at the end.
            if (grown != before) list->textsMoved = true;
        }
        char* to = list->texts + list->textsUsed;
        // Most texts are a few bytes: a plain loop beats a call.
        if (len <= 16) {
            for (size_t i = 0; i < len; ++i) to[i] = text[i];
        } else {
            std::memcpy(to, text, len);
        }
        to[len] = 0;
        t.text = to;
        t.textOffset = list->textsUsed;
        list->textsUsed = need;
    }
    return true;
}

// Scans one token at *pos; answers its kind (TOK_BAD for no token, and a distinct code for
// an over-long word).
constexpr int32_t kWordTooLong = -100;

// Skips blanks and comments, then takes the longest token that starts there, adds it to the list
// and moves *pos behind it. For an unknown symbol *pos stays on that symbol, so the caller can
// report its place.
int32_t NextToken(const char* buf, int32_t len, int32_t* pos, TokenList* list) {
    int32_t p = *pos;
    for (;;) {
        if (p >= len) break;
        // The signed comparison makes bytes from 128 up negative, so between tokens they are
        // skipped like spaces and control characters. Inside strings they are kept.
        if (static_cast<signed char>(buf[p]) < 33) {
            ++p;
        } else if (buf[p] == '/' && p + 1 < len && buf[p + 1] == '/') {
            while (p < len && buf[p] != '\r' && buf[p] != '\n') ++p;
            ++p;
        } else if (buf[p] == '/' && p + 1 < len && buf[p + 1] == '*') {
            // The search starts at the opening slash, so "/*/" already closes.
            while (p < len && !(p + 1 < len && buf[p] == '*' && buf[p + 1] == '/')) ++p;
            // An unclosed comment runs to the end of the buffer and p then passes len, which is
            // why the end tests use >= and not equality.
            p += 2;
        } else {
            break;
        }
    }
    if (p >= len) {
        *pos = p;
        return Append(list, TOK_END, nullptr, 0, p) ? TOK_END : TOK_BAD;
    }
    char c = buf[p];
    int32_t start = p;
    // A lone "$" is also accepted as a number, and Code_NumberValue gives it the value 0.
    if (c == '$') {
        ++p;
        while (p < len && IsHex(buf[p])) ++p;
        *pos = p;
        return Append(list, TOK_NUMBER, buf + start, static_cast<size_t>(p - start), start) ? TOK_NUMBER : TOK_BAD;
    }
    // A dot starts a number only when a digit follows, so ".5" is a number while the dot in "a.b"
    // becomes TOK_DOT.
    if (IsDigit(c) || (c == '.' && p + 1 < len && IsDigit(buf[p + 1]))) {
        bool dot = false;
        // A second dot ends the number: "1.2.3" gives "1.2" and then ".3". Signs and exponents are
        // not part of a number, so "1e5" gives the number 1 and the name e5.
        while (p < len && (IsDigit(buf[p]) || (buf[p] == '.' && !dot))) {
            if (buf[p] == '.') dot = true;
            ++p;
        }
        *pos = p;
        return Append(list, TOK_NUMBER, buf + start, static_cast<size_t>(p - start), start) ? TOK_NUMBER : TOK_BAD;
    }
    if (IsWordStart(c)) {
        while (p < len && IsWordChar(buf[p])) ++p;
        int32_t n = p - start;
        *pos = p;
        // No token is added, but *pos already stands behind the word; Code_Lex walks back from
        // there to find its start.
        if (n > kMaxWordLength) return kWordTooLong;
        const int32_t kind = (n >= 2 && n <= 9) ? kKeywordTable.Find(buf + start, n) : TOK_IDENT;
        // Only a name needs its text later; a keyword is its kind.
        return Append(list, kind, kind == TOK_IDENT ? buf + start : nullptr, static_cast<size_t>(n), start) ? kind : TOK_BAD;
    }
    // Either quote opens a string and only the same one closes it. There are no escapes, so the
    // other quote, backslashes and line breaks are ordinary text. The token's position is that of
    // the first character after the quote.
    if (c == '\'' || c == '"') {
        int32_t q = p + 1;
        int32_t e = q;
        while (e < len && buf[e] != c) ++e;
        if (e >= len) {
            // Unterminated: the rest of the buffer except its last byte.
            *pos = len;
            // The three padding spaces keep this length from going negative. For the source 'ab
            // without a closing quote, len is 6 and q is 1, so the text is 4 bytes: ab and two
            // spaces.
            return Append(list, TOK_STRING, buf + q, static_cast<size_t>(len - 1 - q), q) ? TOK_STRING : TOK_BAD;
        }
        *pos = e + 1;
        return Append(list, TOK_STRING, buf + q, static_cast<size_t>(e - q), q) ? TOK_STRING : TOK_BAD;
    }
    // Two-character operators come first, otherwise "<=" would split into "<" and "=". Only pairs
    // are joined, so "<<=" gives "<<" and then "=".
    if (p + 2 <= len) {
        if (const uint8_t row = kOperators.twoRow[static_cast<unsigned char>(c)]) {
            const auto second = static_cast<unsigned char>(buf[p + 1]);
            // A row has 128 columns, so a larger second byte must be ruled out before indexing.
            if (const int32_t kind = second < 128 ? kOperators.two[row][second] : 0) {
                *pos = p + 2;
                return Append(list, kind, nullptr, 0, p) ? kind : TOK_BAD;
            }
        }
    }
    if (const int32_t kind = kOperators.one[static_cast<unsigned char>(c)]) {
        *pos = p + 1;
        return Append(list, kind, nullptr, 0, p) ? kind : TOK_BAD;
    }
    *pos = p;
    return TOK_BAD;
}
}  // namespace

void Code_SetIdentifierResolver(IdentifierResolver resolver) { g_resolver = resolver; }

void Code_FreeTokens(TokenList* list) {
    MEM_FREE(list->texts);
    MEM_FREE(list->tokens);
    *list = TokenList{};
}

// Frees the strings the tokens own but keeps the token block for reuse. The texts field counts the
// tokens that own a string, so the loop stops after the last of them and a list without strings is
// not walked at all. A string stored without raising that count could be leaked.
void Code_ClearTokens(ResolvedTokenList* list) {
    for (int32_t i = 0; i < list->count && list->texts > 0; ++i) {
        if (char*& str = list->tokens[i].value.str) {
            MEM_FREE(str);
            str = nullptr;
            --list->texts;
        }
    }
    list->count = 0;
    list->texts = 0;
}

void Code_FreeTokens(ResolvedTokenList* list) {
    Code_ClearTokens(list);
    MEM_FREE(list->tokens);
    *list = ResolvedTokenList{};
}

// On success the list ends with TOK_END and each text pointer is valid. After false the list is
// incomplete and its text pointers may be stale, so only a true result may be resolved. A null
// code is lexed as empty source.
bool Code_Lex(CCode* code, TokenList* out) {
    Code_Error_ClearPending();
    // The list's blocks are reused: a list lexed into again allocates only if it must grow.
    out->count = 0;
    out->textsUsed = 0;
    out->textsMoved = false;
    const char* src = code ? code->Source() : "";
    size_t srcLen = std::strlen(src);
    // Positions and len are 32-bit; the margin leaves room for the padding and for scanning
    // slightly past the end.
    if (srcLen > static_cast<size_t>(INT32_MAX - 16)) {
        Code_Error_Compile(code, 0, "Unexpected symbol.");
        return false;
    }
    std::vector<char>& buf = WorkBuffer();
    int32_t len = static_cast<int32_t>(srcLen) + 3;
    // The buffer may be longer than this source and hold remains of an earlier one, so scanning is
    // bounded by len and never by the buffer's size.
    if (buf.size() < static_cast<size_t>(len)) buf.resize(static_cast<size_t>(len));
    std::memcpy(buf.data(), src, srcLen);
    std::memset(buf.data() + srcLen, ' ', 3);
    // Room for the usual token density up front, so a short text costs one block of each kind
    // instead of a string of reallocations (the lists still grow when a text needs more).
    const int64_t guess = static_cast<int64_t>(srcLen) / 3 + 16;
    // A source of 3000 bytes gets room for 1016 tokens and 4017 text bytes. Above roughly 3 MB of
    // source nothing is reserved, and the blocks grow as tokens arrive.
    if (guess <= (1 << 20)) {
        if (out->capacity < guess) {
            // Old contents are not needed, so freeing and allocating avoids the copy a
            // reallocation could make. If the allocation fails, the capacity of 0 makes Append try
            // again with a small block.
            MEM_FREE(out->tokens);
            out->tokens = static_cast<Token*>(MEM_ALLOC(guess * static_cast<int64_t>(sizeof(Token)), false));
            out->capacity = out->tokens ? static_cast<int32_t>(guess) : 0;
        }
        const int64_t textGuess = static_cast<int64_t>(srcLen) + guess + 1;
        if (out->textsCapacity < textGuess) {
            MEM_FREE(out->texts);
            out->texts = static_cast<char*>(MEM_ALLOC(textGuess, false));
            out->textsCapacity = out->texts ? textGuess : 0;
        }
    }
    int32_t pos = 0;
    for (;;) {
        int32_t before = pos;
        int32_t kind = NextToken(buf.data(), len, &pos, out);
        if (kind == kWordTooLong) {
            // The word buffer is bounded; an over-long word is refused instead of overrun.
            int32_t wordStart = pos;
            while (wordStart > before && IsWordChar(buf[static_cast<size_t>(wordStart - 1)])) --wordStart;
            // The walk back stops at the point where this scan began. In "12abc..." the digits are
            // word characters too, and without that bound the error would point at the 1 instead
            // of the a.
            Code_Error_Compile(code, wordStart, "Identifier too long.");
            return false;
        }
        if (kind == TOK_BAD) {
            Code_Error_Compile(code, pos, "Unexpected symbol.");
            return false;
        }
        if (kind == TOK_END) {
            // The text block no longer moves: if it moved while lexing, point every token at
            // its text again.
            if (out->textsMoved) {
                for (int32_t i = 0; i < out->count; ++i) {
                    Token& t = out->tokens[i];
                    t.text = t.textOffset >= 0 ? out->texts + t.textOffset : nullptr;
                }
            }
            return true;
        }
    }
}

// Reads the text of a number token; null or empty text gives 0. "$1F" gives 1 * 16 + 15 = 31. For
// "2.5" the whole part gives 2, then the scale drops to 0.1 and 5 * 0.1 is added. Characters that
// are no digit, dot or dollar sign are skipped.
double Code_NumberValue(const char* text) {
    double value = 0.0, scale = 1.0;
    bool hex = false, fraction = false;
    for (const char* p = text ? text : ""; *p; ++p) {
        char c = *p;
        if (c == '$') {
            hex = true;
            continue;
        }
        if (c == '.') {
            fraction = true;
            continue;
        }
        int digit;
        if (IsDigit(c))
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            continue;
        if (hex) {
            value = value * 16.0 + digit;
        } else if (fraction) {
            // The scale is divided step by step, so rounding can make the last bits differ from
            // those of a library conversion.
            scale = scale / 10.0;
            value = digit * scale + value;
        } else {
            value = value * 10.0 + digit;
        }
    }
    return value;
}

namespace {
// What the bare names of one text resolved to, so that a name used again in the same text is
// looked up once (nothing a lookup consults changes while a text is resolved). Entries of
// earlier resolutions are told apart by their generation, so starting one clears nothing.
class NameMemo {
public:
    struct Entry {
        uint32_t generation;
        uint32_t length;
        const char* text;
        int32_t kind;  // TOK_VARIABLE, or TOK_CONSTANT for a real
        int32_t index;
        double value;
    };
    // Must run before the first Find of a text. The size is a power of two so that mask_ can wrap
    // the probing. For 100 tokens it doubles from 64 to 256, the first size that is at least twice
    // the count; it stops growing at 65536.
    void Begin(int32_t tokenCount) {
        size_t size = 64;
        while (size < static_cast<size_t>(tokenCount) * 2 && size < (1u << 16)) size *= 2;
        if (entries_.size() < size) entries_.assign(size, Entry{});
        mask_ = entries_.size() - 1;
        used_ = 0;
        // Generation 0 marks an entry that is not in use, so when the counter wraps to 0 the table
        // is cleared and counting restarts at 1.
        if (++generation_ == 0) {
            entries_.assign(entries_.size(), Entry{});
            generation_ = 1;
        }
    }
    // The entry of text, or the free entry it would take (null when the table is half full).
    Entry* Find(const char* text, int32_t length) {
        const std::string_view name(text, static_cast<size_t>(length));
        const auto n = static_cast<uint32_t>(name.size());
        // Probes slot by slot from the hash. An entry of another generation counts as free and
        // ends the search, and since at most half the slots are taken, one is always reached.
        for (size_t i = NameHash{}(name) & mask_;; i = (i + 1) & mask_) {
            Entry& e = entries_[i];
            if (e.generation != generation_) {
                if (used_ * 2 >= entries_.size()) return nullptr;
                // The name is noted but the entry stays unknown until Keep stamps it, so a lookup
                // that fails or is not worth keeping leaves the slot free. Only the pointer is
                // stored, so the token texts must stay in place while the text is resolved.
                e.generation = 0;
                e.length = n;
                e.text = text;
                return &e;
            }
            if (e.length == n && std::memcmp(e.text, text, n) == 0) return &e;
        }
    }
    // Takes an entry that Find just returned as free. Calling it for a known entry would count
    // that entry twice in used_.
    void Keep(Entry* e, int32_t kind, int32_t index, double value) {
        e->generation = generation_;
        e->kind = kind;
        e->index = index;
        e->value = value;
        ++used_;
    }
    bool Known(const Entry* e) const { return e && e->generation == generation_; }

private:
    std::vector<Entry> entries_;
    size_t mask_ = 0;
    size_t used_ = 0;
    uint32_t generation_ = 0;
};

NameMemo& Memo() {
    static auto* m = new NameMemo();
    return *m;
}
}  // namespace

// Writes one resolved token per input token at the same index. It returns false at the first name
// it cannot resolve, leaving the tokens done so far in out for Code_ClearTokens to free.
bool Code_Resolve(CCode* code, const TokenList* tokens, ResolvedTokenList* out) {
    Code_Error_ClearPending();
    Code_ClearTokens(out);
    if (tokens->count <= 0) return true;
    if (out->capacity < tokens->count) {
        MEM_FREE(out->tokens);
        // Zeroed before the allocation so that a failure leaves a list that is empty and has no
        // block.
        out->capacity = 0;
        out->tokens = static_cast<ResolvedToken*>(MEM_ALLOC(static_cast<int64_t>(tokens->count) * sizeof(ResolvedToken), false));
        if (!out->tokens) return false;
        out->capacity = tokens->count;
    }
    NameMemo& memo = Memo();
    memo.Begin(tokens->count);
    for (int32_t i = 0; i < tokens->count; ++i) {
        const Token& t = tokens->tokens[i];
        ResolvedToken& r = out->tokens[i];
        // Raised before the token is filled, so that a string stored in it is within reach of
        // Code_ClearTokens even when a later token fails.
        out->count = i + 1;
        r.kind = t.kind;
        r.position = t.position;
        r.index = 0;
        // The block may hold arbitrary bytes or an earlier text's values. Clearing the value keeps
        // Code_ClearTokens from freeing a pointer this token never owned.
        r.value = ScriptValue{};
        const char* text = t.text ? t.text : "";
        switch (t.kind) {
            case TOK_IDENT:
                // Only the next token decides, so blanks or comments before the parenthesis make
                // no difference. The same name can therefore be a function in one place and a
                // variable in another.
                if (i + 1 < tokens->count && tokens->tokens[i + 1].kind == TOK_OPEN) {
                    int32_t index = -1;
                    if (!Code_Function_Find(text, &index)) {
                        std::string msg = std::string("Unknown function or script: ") + text;
                        Code_Error_Compile(code, t.position, msg.c_str());
                        return false;
                    }
                    r.kind = TOK_FUNCTION;
                    r.index = index;
                } else {
                    NameMemo::Entry* seen = memo.Find(text, t.text ? t.length : 0);
                    // In "x = x + 1" the second x is answered here, without asking the resolver or
                    // the variable table again.
                    if (memo.Known(seen)) {
                        r.kind = seen->kind;
                        r.index = seen->index;
                        if (seen->kind == TOK_CONSTANT) {
                            r.value.kind = VALUE_REAL;
                            r.value.val = seen->value;
                        }
                        break;
                    }
                    ScriptValue v{};
                    // Constants are asked for first, so a name the resolver knows never becomes a
                    // variable.
                    if (g_resolver && g_resolver(text, &v)) {
                        r.kind = TOK_CONSTANT;
                        r.value = v;  // takes the string block
                        if (v.str) ++out->texts;
                        // A text constant is looked up again each time: its value is a block of its own.
                        if (seen && v.kind == VALUE_REAL && !v.str) memo.Keep(seen, TOK_CONSTANT, 0, v.val);
                    } else {
                        // The resolver may have left a string behind even though it answered
                        // false, and no token takes it over.
                        MEM_FREE(v.str);
                        r.kind = TOK_VARIABLE;
                        r.index = Code_Variable_GetId(text);
                        if (r.index < 0) return false;  // a new name past the memory ceiling, reported
                        if (seen) memo.Keep(seen, TOK_VARIABLE, r.index, 0);
                    }
                }
                break;
            case TOK_NUMBER:
                r.kind = TOK_CONSTANT;
                r.value.kind = VALUE_REAL;
                r.value.val = Code_NumberValue(text);
                break;
            case TOK_STRING:
                r.kind = TOK_CONSTANT;
                r.value.kind = VALUE_STRING;
                // The token gets a copy of its own because the lexer's text block is reused by the
                // next text lexed into that list.
                r.value.str = MEM_STRDUP(text);
                r.value.textInfo = 0;
                if (r.value.str) ++out->texts;
                break;
            // Operators, keywords and TOK_END pass through with the kind and position set above.
            default:
                break;
        }
    }
    return true;
}
