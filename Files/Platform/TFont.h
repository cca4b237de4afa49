// A font description: value, face name, height and style bits. On this platform no system
// font stands behind it, so the handle is always 0; nothing draws with it.
#pragma once
#include <cstdint>

class IZNFont {
public:
    virtual ~IZNFont() = default;
    virtual int32_t GetValue() const = 0;
    virtual void SetValue(int32_t v) = 0;
    virtual char* GetName() const = 0;
    virtual void SetName(const char* name) = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetHeight(int32_t h) = 0;
    virtual void SetStyle(int32_t style) = 0;
    virtual int32_t GetStyle() const = 0;
    virtual void Assign(const IZNFont* other) = 0;
    virtual uintptr_t GetHandle() const = 0;
};

class TFont : public IZNFont {
public:
    // Style bits.
    enum : int32_t { kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8 };

    TFont() = default;
    ~TFont() override;
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    int32_t GetValue() const override { return value_; }
    void SetValue(int32_t v) override { value_ = v; }
    // A new memory-manager copy of the face name that the caller frees; null without one.
    char* GetName() const override;
    void SetName(const char* name) override;
    int32_t GetHeight() const override { return height_; }
    void SetHeight(int32_t h) override { height_ = h; }
    void SetStyle(int32_t style) override { style_ = style; }
    int32_t GetStyle() const override { return style_; }
    void Assign(const IZNFont* other) override;
    uintptr_t GetHandle() const override { return 0; }

private:
    int32_t value_ = 0;
    char* name_ = nullptr;
    int32_t height_ = 0;
    int32_t style_ = 0;
};
