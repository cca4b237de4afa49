/*
 * Draws modeless tool windows from a model that the owner keeps, and turns what the user does in
 * them into events appended to that model. Window events arrive through UiPanel_HandleEvent, which
 * finds the panel by its SDL window id, records pointer state and queues some events at once. The
 * next UiPanel_Frame feeds the recorded pointer to ImGui, draws the menus, tools, lists and
 * controls, and queues the clicks that ImGui reports. The open panels are listed in one unlocked
 * vector. The code here appends to the event list but does not empty it, so the owner has to.
 */
#include "Port/Ui/UiPanel.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include "Port/Ui/UiContext.h"

// Derives from UiContexts so that a panel can be handed straight to the UiContexts functions. The
// model is borrowed: it is read at each frame and each event, and closing does not delete it, so
// it must outlive the panel.
struct UiPanel : UiContexts {
    UiPanelModel* model = nullptr;
    bool shown = false;
    std::string appliedTitle;
    // Belongs to this panel's own OpenGL context, so it must be made and deleted while that
    // context is current. 0 means not made yet.
    GLuint toolbarTexture = 0;
    // The pointer as this window last saw it. The toolkit's own back end only reads the
    // pointer of the window that has the keyboard focus, but a panel beside the game must
    // answer clicks while the game keeps the focus.
    float mouseX = -FLT_MAX, mouseY = -FLT_MAX;
    // Indexed by ButtonSlot, as are pending and shownDown: 0 left, 1 right, 2 middle.
    bool buttonDown[3] = {false, false, false};
    // Presses not yet shown to the toolkit (up to two, with the system's click count of
    // each), and what the last frame showed: a quick double click can land wholly between two
    // frames, and the toolkit sees a click only as a button that is down in one frame and was
    // up in the one before.
    struct Presses {
        int count = 0;
        uint8_t clicks[2] = {0, 0};
    };
    Presses pending[3];
    bool shownDown[3] = {false, false, false};
    // The last press of the left button shown was the second of a double click by the
    // system's count (the toolkit's own count goes by its frames, which a busy game makes
    // slow); kept until the next press, as the toolkit answers a row's click on its release.
    bool doubleClick = false;
    // A plain click or a Ctrl click moves it and a Shift click leaves it alone. It is -1 until the
    // first such click.
    int anchor = -1;                               // multi-select: where a Shift range starts
};

namespace {

std::vector<UiPanel*> g_panels;

// Null for an id that is no panel's. The id 0 of events without a window finds nothing either, as
// SDL gives no window that id.
UiPanel* ByWindowId(unsigned id) {
    for (UiPanel* p : g_panels)
        if (p->window && SDL_GetWindowID(p->window) == id) return p;
    return nullptr;
}

// The menu text without the '&' that marks its access key ("&&" stays one '&').
std::string MenuText(const std::string& text) {
    // "&File" gives "File" and "A && B" gives "A & B". A single '&' at the very end has nothing to
    // mark and is kept.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            if (text[i + 1] == '&') out += '&';
            ++i;
            if (text[i] == '&') continue;
        }
        out += text[i];
    }
    return out;
}

// The virtual-key code of the keys a panel reports, 0 for the others.
int VirtualKey(const SDL_Keysym& k) {
    // SDL's letter keysyms are the lower-case ASCII codes while virtual-key codes are the
    // upper-case ones, so the offset in the alphabet is carried over: SDLK_c is 2 past SDLK_a and
    // gives 'C', 0x43.
    if (k.sym >= SDLK_a && k.sym <= SDLK_z) return 'A' + static_cast<int>(k.sym - SDLK_a);
    if (k.sym >= SDLK_0 && k.sym <= SDLK_9) return '0' + static_cast<int>(k.sym - SDLK_0);
    switch (k.sym) {
    case SDLK_DELETE: return 0x2E;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 0x0D;
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_UP: return 0x26;
    case SDLK_DOWN: return 0x28;
    default: return 0;
    }
}

// The slots follow the order of ImGui's MouseDown array, which differs from SDL's numbering, where
// middle comes before right. Other buttons give -1, which must not be used as an index.
int ButtonSlot(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

// Leaves ctrl and repeat false. Key events need both, so UiPanel_HandleEvent builds those itself.
void Push(UiPanelModel* m, UiPanelEvent::Kind kind, int id, int value) {
    UiPanelEvent e;
    e.kind = kind;
    e.id = id;
    e.value = value;
    m->events.push_back(e);
}

void MakeToolbarTexture(UiPanel* p) {
    const UiImageStrip& s = p->model->images;
    // Called at every frame with tools but uploads once. While there are no pixels it tries again
    // next frame; after the upload, later changes to the model's pictures are not picked up.
    if (p->toolbarTexture || !s.pixels || s.count <= 0) return;
    // The pictures side by side in one texture.
    std::vector<uint32_t> strip(static_cast<size_t>(s.width) * s.count * s.height);
    // The source stacks the pictures one below the other, the texture sets them side by side. With
    // four 16 x 16 pictures, pixel x=3, y=2 of picture 1 is read from (1*16+2)*16+3 = 291 and
    // written to 2*64+16+3 = 147.
    for (int i = 0; i < s.count; ++i)
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                strip[static_cast<size_t>(y) * s.width * s.count + static_cast<size_t>(i) * s.width + x] =
                    s.pixels[(static_cast<size_t>(i) * s.height + y) * s.width + x];
    glGenTextures(1, &p->toolbarTexture);
    glBindTexture(GL_TEXTURE_2D, p->toolbarTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // A row length left over from other drawing would make OpenGL step wrongly through the tightly
    // packed strip; 0 means rows as wide as the image.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s.width * s.count, s.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, strip.data());
}

bool RowSelected(const UiPanelModel* m, int row) {
    // The flags may be fewer than the rows until ClickRow sizes them, so a row past their end
    // counts as not selected.
    if (m->multiSelect) return static_cast<size_t>(row) < m->selected.size() && m->selected[static_cast<size_t>(row)];
    return m->current == row;
}

void ClickRow(UiPanel* p, int row, int rows) {
    UiPanelModel* m = p->model;
    if (!m->multiSelect) {
        m->current = row;
        return;
    }
    // Brings the flags to the row count before any is indexed: added rows start clear, and flags
    // of rows that are gone are dropped.
    m->selected.resize(static_cast<size_t>(rows), 0);
    const ImGuiIO& io = ImGui::GetIO();
    // A Shift range replaces the selection and keeps the anchor, so a further Shift click measures
    // from the same row: anchor 5 and a click on 2 select 2 to 5, then a click on 8 selects 5 to
    // 8. The anchor may date from a longer list, hence the r < rows bound.
    if (io.KeyShift && p->anchor >= 0) {
        std::fill(m->selected.begin(), m->selected.end(), 0);
        const int a = std::min(p->anchor, row), b = std::max(p->anchor, row);
        for (int r = a; r <= b && r < rows; ++r) m->selected[static_cast<size_t>(r)] = 1;
        return;
    }
    if (io.KeyCtrl) {
        // Toggles between 0 and 1, so the owner must store just these two values: a 2 would become
        // 3 and still count as selected.
        m->selected[static_cast<size_t>(row)] ^= 1;
    } else {
        std::fill(m->selected.begin(), m->selected.end(), 0);
        m->selected[static_cast<size_t>(row)] = 1;
    }
    p->anchor = row;
}

void DrawLists(UiPanel* p, float belowHeight) {
    UiPanelModel* m = p->model;
    const int columns = static_cast<int>(m->lists.size());
    if (columns == 0) return;
    bool headers = false;
    for (const UiListColumn& c : m->lists) headers = headers || !c.header.empty();
    const ImGuiTableFlags flags = ImGuiTableFlags_BordersOuter | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_ScrollY |
                                  ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg;
    // The negative height makes the table stop that far above the window's bottom edge, which
    // leaves room for the controls below. EndTable may be called only when BeginTable returned
    // true.
    if (!ImGui::BeginTable("##lists", columns, flags, ImVec2(0, -belowHeight))) return;
    if (headers) ImGui::TableSetupScrollFreeze(0, 1);
    for (int c = 0; c < columns; ++c) {
        // ImGui derives ids from labels, so the column index is pushed to keep columns with equal
        // or empty headers apart. Text after "##" is part of the id but is not shown.
        ImGui::PushID(c);
        ImGui::TableSetupColumn(m->lists[static_cast<size_t>(c)].header.empty() ? "##column"
                                                                                 : m->lists[static_cast<size_t>(c)].header.c_str());
        ImGui::PopID();
    }
    if (headers) ImGui::TableHeadersRow();
    // One height serves the scrolling sums, the clipper and the rows themselves. A row drawn
    // taller would put all three out of step.
    const float rowHeight = ImGui::GetTextLineHeight() + ImGui::GetStyle().CellPadding.y * 2.0f;
    const int rows = static_cast<int>(m->lists[0].rows.size());
    // Scrolls just far enough to show the row. With rows of 20, a view of 200 and scroll 0, row 12
    // has its top at 240 and its bottom at 260, so the scroll becomes 60. A row already in view
    // moves nothing. The request is then cleared, or the user could not scroll away from it.
    if (m->scrollTo >= 0) {
        const float top = static_cast<float>(m->scrollTo) * rowHeight;
        const float view = ImGui::GetWindowHeight() - (headers ? rowHeight : 0.0f);
        if (top < ImGui::GetScrollY()) ImGui::SetScrollY(top);
        else if (top + rowHeight > ImGui::GetScrollY() + view) ImGui::SetScrollY(top + rowHeight - view);
        m->scrollTo = -1;
    }
    // Submits just the rows in view, so a long list costs little per frame. The clipper turns the
    // scroll position into row numbers by the fixed height.
    ImGuiListClipper clipper;
    clipper.Begin(rows, rowHeight);
    while (clipper.Step()) {
        for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
            ImGui::TableNextRow(0, rowHeight);
            ImGui::PushID(r);
            for (int c = 0; c < columns; ++c) {
                ImGui::TableSetColumnIndex(c);
                const std::vector<std::string>& cells = m->lists[static_cast<size_t>(c)].rows;
                if (c == 0) {
                    // One selectable in the first column spans the whole row, so a click in any
                    // column reports the first list's id. Its label is hidden and the text is
                    // drawn separately, so that a "##" in a cell is shown as it stands.
                    const bool pressed = ImGui::Selectable("##row", RowSelected(m, r),
                                                           ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick);
                    if (pressed) {
                        // A double click is reported without calling ClickRow, so it leaves the
                        // selection and the anchor as the first click set them.
                        if (ImGui::IsMouseDoubleClicked(0) || p->doubleClick) {
                            Push(m, UiPanelEvent::DblClk, m->lists[0].id, r);
                        } else {
                            ClickRow(p, r, rows);
                            Push(m, UiPanelEvent::SelChange, m->lists[0].id, r);
                        }
                    }
                    ImGui::SameLine();
                }
                // A column may have fewer rows than the first; its missing cells stay blank.
                if (static_cast<size_t>(r) < cells.size()) {
                    const std::string& t = cells[static_cast<size_t>(r)];
                    ImGui::TextUnformatted(t.data(), t.data() + t.size());
                }
            }
            ImGui::PopID();
        }
    }
    // ImGui applies a newly set scroll when the window next begins, so after a scrollTo this value
    // catches up one frame later.
    m->firstVisible = static_cast<int>(ImGui::GetScrollY() / rowHeight);
    const float view = ImGui::GetWindowHeight() - (headers ? rowHeight : 0.0f);
    // Counts whole rows: a view of 205 with rows of 20 gives 10. At least 1, so that an owner
    // paging by it still moves in a tiny window.
    m->pageRows = std::max(1, static_cast<int>(view / rowHeight));
    ImGui::EndTable();
}

void DrawPanel(UiPanel* p) {
    UiPanelModel* m = p->model;
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoScrollWithMouse;
    // The flag has to be set before Begin, as BeginMenuBar returns false in a window without it.
    if (!m->menus.empty()) flags |= ImGuiWindowFlags_MenuBar;
    ImGui::Begin("##panel", nullptr, flags);
    if (!m->menus.empty() && ImGui::BeginMenuBar()) {
        for (const UiMenu& menu : m->menus) {
            if (!ImGui::BeginMenu(MenuText(menu.name).c_str())) continue;
            for (const UiMenuItem& item : menu.items) {
                if (item.separatorBefore) ImGui::Separator();
                ImGui::PushID(item.id);
                if (ImGui::MenuItem(MenuText(item.text).c_str())) Push(m, UiPanelEvent::Command, item.id, 0);
                ImGui::PopID();
            }
            ImGui::EndMenu();
        }
        ImGui::EndMenuBar();
    }
    if (!m->tools.empty()) {
        MakeToolbarTexture(p);
        const UiImageStrip& s = m->images;
        for (size_t i = 0; i < m->tools.size(); ++i) {
            const UiToolButton& t = m->tools[i];
            // The buttons share one texture, from which ImGui makes an image button's id, so
            // without the tool's own id they could not be told apart.
            ImGui::PushID(t.id);
            if (i) ImGui::SameLine(0, 2);
            // Picks the picture's slice of the strip in texture coordinates: image 2 of 4 spans
            // 0.5 to 0.75.
            const float u0 = s.count ? static_cast<float>(t.image) / static_cast<float>(s.count) : 0.0f;
            const float u1 = s.count ? static_cast<float>(t.image + 1) / static_cast<float>(s.count) : 1.0f;
            const bool clicked = ImGui::ImageButton(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(p->toolbarTexture)),
                                                    ImVec2(static_cast<float>(s.width), static_cast<float>(s.height)),
                                                    ImVec2(u0, 0), ImVec2(u1, 1), 3);
            if (clicked) Push(m, UiPanelEvent::Command, t.id, 0);
            // The text goes through "%s" so that a percent sign in it is not read as a format.
            if (ImGui::IsItemHovered() && !t.tooltip.empty()) ImGui::SetTooltip("%s", t.tooltip.c_str());
            ImGui::PopID();
        }
    }
    // Added up before the lists are drawn, since the table has to know how much height to leave.
    // The kinds tested here must match those drawn in the loop below.
    float belowHeight = 0;
    for (const UiControl& c : m->below)
        belowHeight += c.kind == UiControl::Check ? ImGui::GetFrameHeightWithSpacing() : ImGui::GetTextLineHeightWithSpacing();
    DrawLists(p, belowHeight);
    for (UiControl& c : m->below) {
        ImGui::PushID(c.id);
        if (c.kind == UiControl::Check) {
            bool v = c.checked;
            if (ImGui::Checkbox(c.text.c_str(), &v)) {
                c.checked = v;
                Push(m, UiPanelEvent::Check, c.id, v ? 1 : 0);
            }
        } else {
            ImGui::TextUnformatted(c.text.data(), c.text.data() + c.text.size());
        }
        ImGui::PopID();
    }
    ImGui::End();
}

}  // namespace

UiPanel* UiPanel_Open(UiPanelModel* model, int width, int height) {
    // Null is a normal answer here, and the functions below that take a panel accept it, so an
    // owner need not test before each call.
    if (!model || !UiContexts_CanOpen() || Ui_HasResponder()) return nullptr;
    auto* p = new UiPanel();
    p->model = model;
    // The panel joins g_panels only after this succeeds, so event lookup never meets a half-made
    // one.
    if (!UiContexts_Create(p, model->title.c_str(), width, height)) {
        delete p;
        return nullptr;
    }
    p->appliedTitle = model->title;
    // A panel's frame never waits for the display: the game's pace is the room speed.
    UiContexts_With(*p, [] { SDL_GL_SetSwapInterval(0); });
    g_panels.push_back(p);
    return p;
}

void UiPanel_Close(UiPanel* p) {
    if (!p) return;
    // Taken off the list first, so no later event can find the panel. The texture goes next, while
    // its context still exists, and the contexts after that.
    g_panels.erase(std::remove(g_panels.begin(), g_panels.end(), p), g_panels.end());
    if (p->toolbarTexture) UiContexts_With(*p, [p] { glDeleteTextures(1, &p->toolbarTexture); });
    UiContexts_Destroy(p);
    delete p;
}

void UiPanel_Show(UiPanel* p, bool show) {
    if (!p || p->shown == show) return;
    // Set before drawing, because UiPanel_Frame returns at once for a panel that is not shown.
    p->shown = show;
    if (show) {
        // Two frames first, so the window shows finished contents.
        UiPanel_Frame(p);
        SDL_ShowWindow(p->window);
    } else {
        SDL_HideWindow(p->window);
    }
}

void UiPanel_Frame(UiPanel* p) {
    if (!p || !p->shown) return;
    // The owner renames the window by changing the model's title; comparing with the last one
    // applied avoids a window call at every frame.
    if (p->appliedTitle != p->model->title) {
        p->appliedTitle = p->model->title;
        SDL_SetWindowTitle(p->window, p->appliedTitle.c_str());
    }
    UiContexts_With(*p, [p] {
        ImGui_ImplOpenGL2_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        // Must come after the back end's NewFrame, which writes the mouse state itself, and before
        // ImGui::NewFrame, which reads it. The same holds for the buttons below.
        io.MousePos = ImVec2(p->mouseX, p->mouseY);
        for (int b = 0; b < 3; ++b) {
            // Each press is shown down for a frame, with an up frame between two of them.
            bool down = p->buttonDown[b];
            UiPanel::Presses& q = p->pending[b];
            // A double click that fell between two frames has count 2, clicks {1, 2} and the
            // button up again. The next frames show down (click 1), up, down (click 2, doubleClick
            // set), and then the real state, up. An up frame uses no press from the queue.
            if (q.count > 0) {
                down = !p->shownDown[b];
                if (down) {
                    if (b == 0) p->doubleClick = q.clicks[0] >= 2;
                    q.clicks[0] = q.clicks[1];
                    --q.count;
                }
            }
            io.MouseDown[b] = p->shownDown[b] = down;
        }
        ImGui::NewFrame();
        DrawPanel(p);
        UiContexts_Present(*p);
    });
}

bool UiPanel_GetRect(const UiPanel* p, int* left, int* top, int* right, int* bottom) {
    // The four outputs are left untouched when there is no panel.
    if (!p) return false;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(p->window, &x, &y);
    SDL_GetWindowSize(p->window, &w, &h);
    *left = x;
    *top = y;
    *right = x + w;
    *bottom = y + h;
    return true;
}

void UiPanel_Move(UiPanel* p, int x, int y) {
    if (p) SDL_SetWindowPosition(p->window, x, y);
}

void UiPanel_SetRect(UiPanel* p, int left, int top, int right, int bottom) {
    // An empty or inverted rectangle is ignored and the window keeps its place and size.
    if (!p || right <= left || bottom <= top) return;
    SDL_SetWindowPosition(p->window, left, top);
    SDL_SetWindowSize(p->window, right - left, bottom - top);
}

// The window is tested first because SDL returns null when none of its windows has the focus, and
// null must not equal null here.
bool UiPanel_HasFocus(const UiPanel* p) { return p && p->window && SDL_GetKeyboardFocus() == p->window; }

unsigned UiPanel_WindowId(const UiPanel* p) { return p && p->window ? SDL_GetWindowID(p->window) : 0; }

bool UiPanel_HandleEvent(const SDL_Event& e) {
    UiPanel* p = ByWindowId(UiContexts_EventWindowId(e));
    // False tells the caller that the event belongs to no panel.
    if (!p) return false;
    UiPanelModel* m = p->model;
    switch (e.type) {
    case SDL_WINDOWEVENT:
        // Closing is just reported: the window stays open until the owner hides or closes the
        // panel.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) Push(m, UiPanelEvent::Close, 0, 0);
        // ImGui takes -FLT_MAX as no pointer, so no row or button stays highlighted after the
        // pointer has left.
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) p->mouseX = p->mouseY = -FLT_MAX;
        break;
    case SDL_MOUSEMOTION:
        p->mouseX = static_cast<float>(e.motion.x);
        p->mouseY = static_cast<float>(e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        p->mouseX = static_cast<float>(e.button.x);
        p->mouseY = static_cast<float>(e.button.y);
        const int b = ButtonSlot(e.button.button);
        if (b >= 0) {
            p->buttonDown[b] = e.type == SDL_MOUSEBUTTONDOWN;
            if (p->buttonDown[b]) {
                UiPanel::Presses& q = p->pending[b];
                // A third press before any was shown overwrites the second slot and the count
                // stays 2, so the newest click count survives and the array is not overrun.
                q.clicks[q.count < 2 ? q.count++ : 1] = e.button.clicks;
            }
        }
        break;
    }
    case SDL_MOUSEWHEEL:
        // The wheel belongs to the owner (it moves selections); the toolkit never scrolls by it.
        if (e.wheel.y) Push(m, UiPanelEvent::Wheel, 0, e.wheel.y * 120);
        return true;
    case SDL_KEYDOWN: {
        const int vk = VirtualKey(e.key.keysym);
        // Keys that VirtualKey does not map queue no event but still reach ImGui below.
        if (vk) {
            UiPanelEvent k;
            k.kind = UiPanelEvent::KeyDown;
            k.id = vk;
            k.ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
            k.repeat = e.key.repeat != 0;
            m->events.push_back(k);
        }
        break;
    }
    default: break;
    }
    UiContexts_With(*p, [&] { ImGui_ImplSDL2_ProcessEvent(&e); });
    return true;
}
