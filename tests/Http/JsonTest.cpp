// json_decode and json_encode as game code calls them: the wrapped forms, nesting marks, the
// exact text written, and inputs that are deep, huge or that hold a structure inside itself.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_File.h"
#include "Function/Call.h"
#include "Game/GameSupport.h"

namespace {

using call::Call;
using call::R;
using call::S;

class Registered : public ::testing::Environment {
public:
    void SetUp() override {
        InitDataStructureFunctions();
        Http_AddFunctions();
    }
};
::testing::Environment* const g_registered = ::testing::AddGlobalTestEnvironment(new Registered);

class Json : public ::testing::Test {
protected:
    void TearDown() override { DataStructures_FreeAll(); }
    static int32_t Decode(const call::In& v) { return static_cast<int32_t>(Call("json_decode", {v}).real); }
    static std::string Encode(double m) { return Call("json_encode", {m}).text; }
    static const CDS_MapEntry* Entry(int32_t map, const char* key) {
        const DsValue k{VALUE_STRING, 0, const_cast<char*>(key), 0};
        return DsSlots_Map(map) ? DsSlots_Map(map)->Find(&k) : nullptr;
    }
    static void AddMarked(int32_t map, const char* key, int32_t kind, int32_t index) {
        const DsValue k{VALUE_STRING, 0, const_cast<char*>(key), 0};
        const DsValue v{kind, 0, nullptr, static_cast<double>(index)};
        DsSlots_Map(map)->Add(&k, &v);
    }
};

TEST_F(Json, TextsThatAreNoObjectBecomeTheDefaultMember) {
    struct Case { call::In in; const char* value; };
    const Case cases[] = {
        {"hello", "hello"}, {2.5, "2.50"}, {"[1,2]", "[1,2]"}, {"  {broken ", "  {broken "}, {"", ""},
        {1e300, nullptr},  // a number too long for any fixed buffer
    };
    for (const Case& c : cases) {
        const int32_t m = Decode(c.in);
        ASSERT_GE(m, 0) << c.in.text;
        EXPECT_EQ(DsSlots_Map(m)->Size(), 1);
        const CDS_MapEntry* e = Entry(m, "default");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->valueKind, VALUE_STRING);
        if (c.value) EXPECT_STREQ(e->valueText, c.value);
        else EXPECT_EQ(std::string(e->valueText).size(), 304u);  // 301 digits, ".00"
    }
    EXPECT_EQ(Decode("say \"hi\""), -1) << "its wrapped form does not parse either";
    const std::string longText(100000, 'q');
    EXPECT_EQ(std::string(Entry(Decode(longText), "default")->valueText), longText);
}

TEST_F(Json, ObjectsBecomeMapsWithMarkedNestedStructures) {
    const int32_t m = Decode(R"( {"n": null, "t": true, "i": 7, "d": 0.25, "s": "x", "list": [null, 3], "o": {"k": "v"}} )");
    ASSERT_GE(m, 0);
    EXPECT_EQ(Entry(m, "n"), nullptr) << "null members are left out";
    EXPECT_EQ(Entry(m, "t")->valueReal, 1.0);
    EXPECT_EQ(Entry(m, "i")->valueReal, 7.0);
    EXPECT_EQ(Entry(m, "d")->valueReal, 0.25);
    EXPECT_STREQ(Entry(m, "s")->valueText, "x");
    const CDS_MapEntry* list = Entry(m, "list");
    EXPECT_EQ(list->valueKind, 0x40000000);
    const CDS_List* l = DsSlots_List(static_cast<int32_t>(list->valueReal));
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->Size(), 2);
    EXPECT_EQ(l->Get(0)->val, 0.0);
    EXPECT_EQ(l->Get(1)->val, 3.0);
    const CDS_MapEntry* o = Entry(m, "o");
    EXPECT_EQ(o->valueKind, INT32_MIN);
    const int32_t inner = static_cast<int32_t>(o->valueReal);
    EXPECT_LT(inner, m) << "nested containers take their slots first";
    EXPECT_STREQ(Entry(inner, "k")->valueText, "v");
    // Re-encoded, the nested structures are written out in full.
    const int32_t again = Decode(Encode(m));
    EXPECT_STREQ(Entry(static_cast<int32_t>(Entry(again, "o")->valueReal), "k")->valueText, "v");
    EXPECT_EQ(DsSlots_List(static_cast<int32_t>(Entry(again, "list")->valueReal))->Size(), 2);
}

TEST_F(Json, EncodingWritesThePlainTextForm) {
    EXPECT_EQ(Encode(Decode(R"({"a": 1})")), "{ \"a\": 1.000000 }");
    EXPECT_EQ(Encode(Decode(R"({"a": 1})")).size(), 17u);
    EXPECT_EQ(Encode(Decode(R"({"l": [1,2]})")), "{ \"l\": [ 1.000000, 2.000000 ] }");
    EXPECT_EQ(Encode(Decode("{}")), "{ }");
    EXPECT_EQ(Encode(Decode(R"({"l": []})")), "{ \"l\": [ ] }");
    const int32_t m = static_cast<int32_t>(Call("ds_map_create", {}).real);
    Call("ds_map_add", {m, 2.7, "two"});
    EXPECT_EQ(Encode(m), "{ \"2\": \"two\" }") << "a real key is truncated";
    AddMarked(m, "gone", INT32_MIN, 999);
    EXPECT_EQ(Encode(m), "{ \"gone\": null, \"2\": \"two\" }");  // in bucket order
    EXPECT_EQ(Encode(-1), "");
    Call("ds_map_destroy", {m});
    EXPECT_EQ(Encode(m), "");
    EXPECT_EQ(Encode(12345), "");
}

TEST_F(Json, StringsAreEscapedSoThatPythonReadsThemBack) {
    std::vector<std::string> texts = {"plain", "slash / and \\ back", "quote \" here", "tab\tline\nret\rbs\b",
                                      "form\ffeed", "h\xc3\xa9llo \xe2\x9c\x93", ""};
    std::string controls;
    for (int c = 1; c < 32; ++c) controls.push_back(static_cast<char>(c));
    texts.push_back(controls);
    const int32_t m = static_cast<int32_t>(Call("ds_map_create", {}).real);
    for (size_t i = 0; i < texts.size(); ++i) Call("ds_map_add", {m, "k" + std::to_string(i), texts[i]});
    const std::string text = Encode(m);
    EXPECT_NE(text.find("form\\u000cfeed"), std::string::npos) << text;
    EXPECT_NE(text.find("slash \\/ and \\\\ back"), std::string::npos) << text;
    EXPECT_NE(text.find("h\xc3\xa9llo"), std::string::npos) << "UTF-8 is written as it is";

    game::TempDir dir;
    const std::string in = dir.path + "/in.json", script = dir.path + "/read.py";
    std::ofstream(in, std::ios::binary) << text;
    std::ofstream(script) << "import json,sys\n"
                             "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                             "for k in sorted(d, key=lambda k:int(k[1:])): print(d[k].encode('utf-8').hex())\n";
    std::string got;
    FILE* p = popen(("python3 " + script + " " + in).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) got.append(buf, n);
    ASSERT_EQ(pclose(p), 0);
    std::string want;
    for (const std::string& t : texts) {
        for (unsigned char c : t) {
            char h[3];
            std::snprintf(h, sizeof h, "%02x", c);
            want += h;
        }
        want += "\n";
    }
    EXPECT_EQ(got, want);
}

TEST_F(Json, DeepHugeAndCyclicInputsAreBounded) {
    // A map holding itself, and two that hold each other: the repeat is written as null.
    const int32_t a = static_cast<int32_t>(Call("ds_map_create", {}).real);
    const int32_t b = static_cast<int32_t>(Call("ds_map_create", {}).real);
    AddMarked(a, "self", INT32_MIN, a);
    EXPECT_EQ(Encode(a), "{ \"self\": null }");
    AddMarked(a, "b", INT32_MIN, b);
    AddMarked(b, "a", INT32_MIN, a);
    EXPECT_EQ(Encode(b), "{ \"a\": { \"b\": null, \"self\": null } }");
    // A chain deeper than the reader takes stops where it could still be read back.
    int32_t inner = static_cast<int32_t>(Call("ds_map_create", {}).real);
    for (int i = 0; i < 100; ++i) {
        const int32_t outer = static_cast<int32_t>(Call("ds_map_create", {}).real);
        AddMarked(outer, "x", INT32_MIN, inner);
        inner = outer;
    }
    const std::string deep = Encode(inner);
    EXPECT_NE(deep.find("null"), std::string::npos);
    EXPECT_GE(Decode(deep), 0) << "what is written reads back";
    // Text nested past the reader's depth is kept as the default member's text.
    const std::string braces = std::string(100000, '{') + std::string(100000, '}');
    EXPECT_EQ(std::string(Entry(Decode(braces), "default")->valueText), braces);
    // A large document comes through whole.
    std::string big = "{\"rows\": [";
    for (int i = 0; i < 2000; ++i) big += (i ? "," : "") + std::string("{\"n\": ") + std::to_string(i) + ", \"s\": \"row\"}";
    big += "]}";
    const int32_t m = Decode(big);
    ASSERT_GE(m, 0);
    const CDS_List* rows = DsSlots_List(static_cast<int32_t>(Entry(m, "rows")->valueReal));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->Size(), 2000);
    EXPECT_EQ(Encode(m).size(), Encode(Decode(Encode(m))).size());
}

}  // namespace
