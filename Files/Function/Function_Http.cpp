// The HTTP and JSON built-ins: requests whose answers come back as asynchronous events, and
// JSON text turned into nested ds_maps and ds_lists and back.
#include <json-c/json.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_File.h"
#include "Files/IO/IO_Http.h"

namespace {

// A mark takes the place of the plain kind while the slot index travels in the value's real, so
// JsonWriter::Value tests these two bits before it compares plain kinds.
constexpr int32_t kMapMark = INT32_MIN;    // bit 31: the real is a nested map's index
constexpr int32_t kListMark = 0x40000000;  // bit 30: the real is a nested list's index
// json-c reads containers nested no deeper than this; the writer stops there too, so that
// what it writes reads back.
constexpr int32_t kMaxDepth = JSON_TOKENER_DEFAULT_DEPTH - 1;

// ---- requests ----

int32_t HTTP_BuildResultMap(void* record, void*, int32_t* outMap) {
    auto* r = static_cast<HTTP_REQ_CONTEXT*>(record);
    // In the pairs below a null text goes with a number, so a missing body is passed as an empty
    // text to keep "result" a string.
    const char* body = r->buffer ? reinterpret_cast<const char*>(r->buffer) : "";
    const DsMapPair pairs[5] = {{"id", static_cast<double>(r->id), nullptr},
                                {"url", 0.0, r->url},
                                {"result", 0.0, body},
                                {"http_status", static_cast<double>(r->httpStatus), nullptr},
                                {"status", r->Answered() ? 0.0 : -1.0, nullptr}};
    // Without outMap no map is created, as nobody would hold its index.
    if (outMap) *outMap = DsMap_CreateFromPairs(5, pairs);
    return 62;
}

bool IsHttpUrl(const char* url) { return std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0; }

// Answers the id the request gets, or -1 for a URL that is not http or https (no request).
void StartRequest(ScriptValue* result, const ScriptValue& urlArg, const ScriptValue* body) {
    const char* url = ScriptValue_Text(&urlArg);
    if (!IsHttpUrl(url)) {
        ScriptValue_SetReal(result, -1);
        return;
    }
    // The id is put in the result before the request starts. The same id comes back under "id" in
    // the result map, which lets game code match an answer to its call.
    ScriptValue_SetReal(result, HTTP_NextId());
    // Only the pointer decides between POST and GET, so an empty body string is still posted.
    if (body) HTTP_Post(url, ScriptValue_Text(body), HTTP_BuildResultMap, nullptr, nullptr);
    else HTTP_Get(url, nullptr, HTTP_BuildResultMap, nullptr, nullptr);
}

void F_HttpGet(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    StartRequest(result, args[0], nullptr);
}

void F_HttpPostString(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    StartRequest(result, args[0], &args[1]);
}

// ---- JSON text to structures ----

int32_t Json_ObjectToDsMap(json_object* object);
// Declared ahead because these two and Json_ToDsValue call each other for nested containers.
int32_t Json_ArrayToDsList(json_object* array);

// The ds value of a JSON value; false for null. Nested containers take their slots first.
bool Json_ToDsValue(json_object* v, DsValue* out) {
    *out = DsValue{VALUE_REAL, 0, nullptr, 0.0};
    // The real 0 set above is what a null leaves in *out; the list builder uses it, the map
    // builder does not.
    switch (json_object_get_type(v)) {
        case json_type_null:
            return false;
        case json_type_object:
            *out = DsValue{kMapMark, 0, nullptr, static_cast<double>(Json_ObjectToDsMap(v))};
            return true;
        case json_type_array:
            *out = DsValue{kListMark, 0, nullptr, static_cast<double>(Json_ArrayToDsList(v))};
            return true;
        case json_type_boolean:
            out->val = json_object_get_boolean(v) ? 1.0 : 0.0;
            return true;
        case json_type_double:
            out->val = json_object_get_double(v);
            return true;
        case json_type_int: {
            // json-c clamps a larger unsigned number to INT64_MAX here, so that value is the cue
            // to read it again unsigned. The result is a double, exact only up to 2^53:
            // 9007199254740993 becomes 9007199254740992.
            const int64_t i = json_object_get_int64(v);
            // Above the signed range json-c keeps the number unsigned.
            out->val = i == INT64_MAX ? static_cast<double>(json_object_get_uint64(v)) : static_cast<double>(i);
            return true;
        }
        // The text still belongs to the json object, so the value must be added to its container
        // before F_JsonDecode releases the parsed tree.
        case json_type_string:
            *out = DsValue{VALUE_STRING, 0, const_cast<char*>(json_object_get_string(v)), 0.0};
            return true;
    }
    return false;
}

int32_t Json_ObjectToDsMap(json_object* object) {
    auto* map = new CDS_Map();
    json_object_object_foreach(object, name, member) {
        DsValue value;
        // A null member leaves its key out: {"a":null,"b":1} gives a map with only "b". Lists keep
        // a 0 instead, so that the later items hold their positions.
        if (!Json_ToDsValue(member, &value)) continue;
        const DsValue key{VALUE_STRING, 0, name, 0.0};
        map->Add(&key, &value);
    }
    return DsSlots_NewMap(map);
}

int32_t Json_ArrayToDsList(json_object* array) {
    auto* list = new CDS_List();
    const size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n; ++i) {
        DsValue value;
        Json_ToDsValue(json_object_array_get_idx(array, i), &value);  // null becomes the real 0
        list->Add(&value);
    }
    return DsSlots_NewList(list);
}

// Null for text that does not parse or whose top level is not an object. Otherwise the caller owns
// the object and must release it with json_object_put.
json_object* ParseObject(const std::string& text) {
    json_object* o = json_tokener_parse(text.c_str());
    if (o && json_object_get_type(o) != json_type_object) {
        json_object_put(o);
        return nullptr;
    }
    return o;
}

// Turns any plain text into an object with a single member, so that decoding can still answer a
// map: [1,2] becomes the string "[1,2]" under "default", not a list.
std::string Wrapped(const char* text) { return String_Format("{ \"default\" : \"%s\" }", text); }

void F_JsonDecode(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    const ScriptValue& v = args[0];
    std::string text;
    if (!ScriptValue_IsString(&v)) {
        // A real is stored as text with two decimals: 2.5 decodes to a map whose "default" is the
        // string "2.50".
        text = String_Format("{ \"default\" : \"%.2f\" }", v.val);
    } else {
        const char* s = ScriptValue_Text(&v);
        const char* ws = " \t\n\v\f\r";
        const size_t len = std::strlen(s);
        const size_t first = std::strspn(s, ws);
        size_t last = len;
        while (last > first && std::strchr(ws, s[last - 1])) --last;
        // The trimmed bounds serve only this test; the full text is parsed. For a blank or empty
        // text first equals len, which stops the test before s[last - 1] is read.
        const bool braced = first < len && s[first] == '{' && s[last - 1] == '}';
        text = braced ? std::string(s, len) : Wrapped(s);
    }
    json_object* parsed = ParseObject(text);
    // Second try for text in braces that is not JSON: {abc} fails as an object and is then kept
    // whole as the "default" string.
    if (!parsed) parsed = ParseObject(Wrapped(ScriptValue_Text(&v)));
    if (!parsed) {
        ScriptValue_SetReal(result, -1);
        return;
    }
    const int32_t map = Json_ObjectToDsMap(parsed);
    json_object_put(parsed);
    ScriptValue_SetReal(result, map);
}

// ---- structures to JSON text ----

// Writes the plain text form directly: json-c's own writer spells some numbers and controls
// differently from the form games read back, and cannot stop at a structure met twice.
class JsonWriter {
public:
    // Text is appended to *out, which must outlive the writer; whoever reuses a string clears it
    // first.
    explicit JsonWriter(std::string* out) : out_(out) {}

    void Map(const CDS_Map* map) {
        // A refused container has already been written as null and took no place on the path, so
        // Leave must not run for it.
        if (!Enter(map)) return;
        out_->push_back('{');
        bool first = true;
        CDS_Map::Table::Iterator it(&map->Entries());
        for (CDS_MapEntry* e = it.First(); e; e = it.Next()) {
            // The spacing gives { "a": 1.000000, "b": 2.000000 } and, for an empty map, { }.
            out_->append(first ? " " : ", ");
            first = false;
            if (e->keyKind == VALUE_STRING) {
                String(e->keyText ? e->keyText : "");
            } else {
                // JSON names are strings, so a real key is written as whole-number text.
                // Json_ObjectToDsMap makes string keys only, so the key 5 comes back as "5".
                char name[16];
                std::snprintf(name, sizeof name, "%d", Real_Truncate(e->keyReal));
                String(name);
            }
            out_->append(": ");
            Value(e->valueKind, e->valueText, e->valueReal);
        }
        out_->append(" }");
        Leave();
    }

private:
    void List(const CDS_List* list) {
        if (!Enter(list)) return;
        out_->push_back('[');
        const int32_t n = list->Size();
        for (int32_t i = 0; i < n; ++i) {
            out_->append(i ? ", " : " ");
            const DsValue* v = list->Get(i);
            Value(v->kind, v->str, v->val);
        }
        out_->append(" ]");
        Leave();
    }

    void Value(int32_t kind, const char* text, double real) {
        // A mark whose slot no longer holds a structure falls through to the null at the end, as
        // does an unknown kind, so a value is written after each name or comma.
        if (kind & kMapMark) {
            if (const CDS_Map* m = DsSlots_Map(Real_Truncate(real))) return Map(m);
        } else if (kind & kListMark) {
            if (const CDS_List* l = DsSlots_List(Real_Truncate(real))) return List(l);
        } else if (kind == VALUE_REAL) {
            return Number(real);
        } else if (kind == VALUE_STRING) {
            return String(text ? text : "");
        }
        out_->append("null");
    }

    void Number(double d) {
        // The comma with void() lets a call that returns a string reference stand in the return of
        // a void function.
        if (std::isnan(d)) return out_->append("NaN"), void();
        if (std::isinf(d)) return out_->append(d > 0 ? "Infinity" : "-Infinity"), void();
        char digits[400];  // "%lf" of the largest double is 316 characters
        // Always six decimals: 0.1 is written as 0.100000, and 0.0000001 as 0.000000.
        const int n = std::snprintf(digits, sizeof digits, "%lf", d);
        out_->append(digits, static_cast<size_t>(n));
    }

    void String(const char* s) {
        static const char kHex[] = "0123456789abcdef";
        out_->push_back('"');
        // Start of the stretch not yet copied. Plain characters go out in one piece when an escape
        // or the end is met: a/b is written as a, then \/, then b.
        const char* run = s;
        for (;; ++s) {
            // Unsigned, so that the bytes of UTF-8 text above 127 count as plain characters and
            // pass unchanged.
            const unsigned char c = static_cast<unsigned char>(*s);
            if (c >= 32 && c != '"' && c != '\\' && c != '/') continue;
            // The terminating zero is below 32 and gets here too, which writes the last stretch
            // before the loop ends.
            out_->append(run, static_cast<size_t>(s - run));
            run = s + 1;
            if (c == 0) break;
            char esc[6] = {'\\', 0, 0, 0, 0, 0};
            size_t n = 2;
            switch (c) {
                case '\b': esc[1] = 'b'; break;
                case '\n': esc[1] = 'n'; break;
                case '\r': esc[1] = 'r'; break;
                case '\t': esc[1] = 't'; break;
                case '"': case '\\': case '/': esc[1] = static_cast<char>(c); break;
                default:
                    esc[1] = 'u', esc[2] = '0', esc[3] = '0', esc[4] = kHex[c >> 4], esc[5] = kHex[c & 15];
                    n = 6;
            }
            out_->append(esc, n);
        }
        out_->push_back('"');
    }

    // A structure already being written (a cycle) or one level too deep is written as null.
    bool Enter(const void* container) {
        // The depth test also keeps path_ from overflowing. Only containers still open are
        // compared, so a map held twice side by side is written in full both times; one held
        // inside itself becomes null there.
        bool seen = depth_ >= kMaxDepth;
        for (int32_t i = 0; i < depth_ && !seen; ++i) seen = path_[i] == container;
        if (seen) {
            out_->append("null");
            return false;
        }
        path_[depth_++] = container;
        return true;
    }
    // Must run once for each Enter that answered true, or siblings would be taken for ancestors.
    void Leave() { --depth_; }

    std::string* out_;
    const void* path_[kMaxDepth];
    int32_t depth_ = 0;
};

void F_JsonEncode(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    // Set first, so that an index without a map answers an empty string.
    ScriptValue_SetString(result, "");
    const CDS_Map* map = DsSlots_Map(Real_Truncate(args[0].val));
    if (!map) return;
    // One text reused across calls, so that encoding does not grow a new one each time.
    static std::string text;
    text.clear();
    JsonWriter(&text).Map(map);
    ScriptValue_SetStringN(result, text.data(), static_cast<int64_t>(text.size()));
}

}  // namespace

void Http_AddFunctions() {
    // The last number matches the entries of args the handler reads: F_HttpPostString uses args[0]
    // and args[1].
    Code_Function_Add("http_post_string", F_HttpPostString, 2);
    Code_Function_Add("http_get", F_HttpGet, 1);
    Code_Function_Add("json_encode", F_JsonEncode, 1);
    Code_Function_Add("json_decode", F_JsonDecode, 1);
}
