// A GL context of its own for filling textures on another thread, in the device's share group:
// a texture it fills is the device's once the fill returns. Under GLX only (the device's
// context must be a GLX one); anywhere else there is no filler and textures go up on the
// device's own thread.
#include <SDL2/SDL.h>
#include <GL/gl.h>
#include <GL/glx.h>

#include <cstring>

#include "Port/D3D/D3D.h"

namespace D3D {

struct TextureFiller::Context {
    Display* display = nullptr;
    GLXPbuffer surface = 0;
    GLXContext context = nullptr;
};

void CurrentShareGroup(void** display, void** context) {
    *display = glXGetCurrentDisplay();
    *context = glXGetCurrentContext();
    if (!*display || !*context) *display = *context = nullptr;
}

bool TextureFiller::Likely() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0 && !SDL_GetHintBoolean(SDL_HINT_VIDEO_X11_FORCE_EGL, SDL_FALSE);
}

TextureFiller* TextureFiller::Open(Device* device) {
    if (!device || !device->shareDisplay_ || !device->shareContext_) return nullptr;
    auto* display = static_cast<Display*>(device->shareDisplay_);
    const int wanted[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), wanted, &count);
    if (!configs) return nullptr;
    Context c;
    c.display = display;
    if (count > 0) {
        // The context never draws: a 1 x 1 surface is only somewhere to be current on.
        const int side[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
        c.surface = glXCreatePbuffer(display, configs[0], side);
        if (c.surface)
            c.context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, static_cast<GLXContext>(device->shareContext_), True);
    }
    XFree(configs);
    if (!c.context || !glXMakeContextCurrent(display, c.surface, c.surface, c.context)) {
        if (c.context) glXDestroyContext(display, c.context);
        if (c.surface) glXDestroyPbuffer(display, c.surface);
        return nullptr;
    }
    auto* f = new TextureFiller;
    f->gl_ = new Context(c);
    return f;
}

TextureFiller::~TextureFiller() {
    glXMakeContextCurrent(gl_->display, None, None, nullptr);
    glXDestroyContext(gl_->display, gl_->context);
    glXDestroyPbuffer(gl_->display, gl_->surface);
    delete gl_;
}

uint32_t TextureFiller::Fill(uint32_t w, uint32_t h, uint32_t format, const uint8_t* memory) {
    if (!memory || !Takes(w, h, format)) return 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, format == FMT_A8B8G8R8 ? GL_RGBA : GL_BGRA,
                 GL_UNSIGNED_BYTE, memory);
    glBindTexture(GL_TEXTURE_2D, 0);
    const bool failed = glGetError() != GL_NO_ERROR;
    if (failed) glDeleteTextures(1, &name);
    // Done before the name is handed over: the device's thread samples what this one wrote.
    glFinish();
    return failed ? 0 : name;
}

}  // namespace D3D
