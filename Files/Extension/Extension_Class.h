// Extension packages: named groups of files that add functions (from a shared library or
// script source) and constants to the script language.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CStream;

enum : int32_t { EXT_FILE_DLL = 1, EXT_FILE_SCRIPT = 2, EXT_FILE_EMPTY = 3, EXT_FILE_PLAIN = 4 };
enum : int32_t { EXT_TYPE_TEXT = 1, EXT_TYPE_REAL = 2 };
// The call type that means the C convention; every other value is stdcall.
constexpr int32_t kExtCallCdecl = 12;
constexpr int32_t kExtMaxArguments = 16;
// The version every record of a package stream starts with.
constexpr int32_t kExtStreamVersion = 700;

class CExtensionFunction {
public:
    virtual ~CExtensionFunction() = default;
    std::string name;
    std::string externalName;
    int32_t callType = 0;
    int32_t id = 0;
    int32_t argCount = -1;
    int32_t resultType = EXT_TYPE_REAL;
    std::string code;  // script source of a function of a script file (package streams only)

    // Indices above 15 read as real and are not written.
    int32_t GetArgType(int32_t i) const { return i >= 0 && i < kExtMaxArguments ? argTypes_[i] : EXT_TYPE_REAL; }
    void SetArgType(int32_t i, int32_t type) {
        if (i >= 0 && i < kExtMaxArguments) argTypes_[i] = type;
    }
    bool ReadFromStream(CStream* s);

private:
    int32_t argTypes_[kExtMaxArguments] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
};

class CExtensionConstant {
public:
    virtual ~CExtensionConstant() = default;
    std::string name;
    std::string value;  // an expression, compiled when the constant is registered
    bool ReadFromStream(CStream* s);
};

class CExtensionFile {
public:
    virtual ~CExtensionFile() = default;
    std::string fileName;
    int32_t kind = EXT_FILE_DLL;
    std::string initFunction;
    std::string finalFunction;
    std::vector<std::unique_ptr<CExtensionFunction>> functions;
    std::vector<std::unique_ptr<CExtensionConstant>> constants;

    // Deletes items beyond n and makes default ones up to it.
    void SetFunctionCount(int32_t n);
    void SetConstantCount(int32_t n);
    CExtensionFunction* FindFunctionByName(const std::string& name) const;
    CExtensionConstant* FindConstantByName(const std::string& name) const;
    // Cuts a script file's text into its "#define NAME" pieces and gives each piece's code to
    // the functions whose external name is NAME.
    void SplitScriptFunctions(const std::string& text);
    bool ReadFromStream(CStream* s);
};

class CExtensionPackage {
public:
    CExtensionPackage();
    virtual ~CExtensionPackage() = default;
    std::string name;
    std::string folder;
    std::vector<std::unique_ptr<CExtensionFile>> files;

    void SetFileCount(int32_t n);
    CExtensionFunction* FindFunctionByName(const std::string& name) const;
    CExtensionFunction* FindFunctionById(int32_t id) const;
    // Reads a whole package: its records, then the files' contents, which go into a folder of
    // the run's temporary folder. False for a record that is not version 700, a count or
    // length that does not fit the stream, or a file or folder name that is not one plain
    // path component.
    bool ReadFromStream(CStream* s);
};
