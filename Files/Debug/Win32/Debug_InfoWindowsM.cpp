// The debugger's information windows: Globals, Instances, Messages and six Locals windows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Files/Base/IniFile.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Debug/Win32/Debug_MainM.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Port/Window/Window.h"

// Fills and drives the debugger's list windows from live game state. Debug_CreateInfoWindows sets
// up the records in the form's windows array; at each refresh the fill functions of the visible
// windows overwrite rows in place and trim the surplus. User input reaches a record through its
// own methods, which move the selection, add watches to the form or open a locals window. A locals
// window keeps an instance id instead of a pointer, so once its instance is destroyed the next
// fill empties it. Messages, double clicks and Debug_ShowLocalsFor do nothing while g_DebugForm is
// null.
const char* const kDebugGlobalNames[24] = {
    "mouse_x",          "mouse_y",           "mouse_button",  "mouse_button",       "mouse_lastbutton", "keyboard_key",
    "keyboard_lastkey", "keyboard_lastchar", "keyboard_string", "score",            "lives",            "health",
    "room",             "room_width",        "room_height",   "room_speed",         "room_persistent",  "cursor_sprite",
    "working_directory", "temp_directory",   "program_directory", "secure_mode",    "error_occurred",   "error_last"};

// Rows 0 to 48 of a locals window; the instance's own variables follow from row 49.
// Debug_FillLocals loops to a literal 49, so a change of length here needs the same change there.
const char* const kDebugLocalNames[49] = {
    "x", "y", "direction", "speed", "hspeed", "vspeed", "friction", "gravity", "gravity_direction", "id",
    "object_index", "sprite_index", "image_index", "image_angle", "image_speed", "image_scale", "image_alpha",
    "mask_index", "solid", "visible", "persistent", "depth", "path_index", "path_position", "path_orientation",
    "path_scale", "phy_rotation", "phy_position_x", "phy_position_y", "phy_angular_velocity",
    "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_bullet",
    "phy_fixed_rotation", "phy_active", "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y", "phy_dynamic",
    "phy_kinematic", "phy_sleeping", "phy_collision_points", "phy_collision_x", "phy_collision_y",
    "phy_col_normal_x", "phy_col_normal_y"};

namespace {

constexpr long kDebugMaxCoordinate = 32767, kDebugMaxWindowSize = 8192;

// maxChars counts characters, not bytes, so a long UTF-8 name is not cut inside a character. The
// text must not be null; callers substitute an empty or placeholder string.
void SetCell(UiListColumn* list, int32_t row, const char* text, size_t maxChars) {
    const size_t len = std::strlen(text);
    Debug_SetListRow(list, row, text, Debug_CharsPrefix(text, len, maxChars));
}

// The built-in variable slots of a name table, looked up once (the table is fixed after start).
template <size_t N>
const int32_t* Slots(const char* const (&names)[N]) {
    // These statics exist once per N, not per table. The two tables differ in length (24 and 49)
    // and so get separate caches; another table of an equal length would be handed the slots of
    // whichever came first.
    static int32_t slots[N];
    static bool done = false;
    if (!done) {
        for (size_t i = 0; i < N; ++i) slots[i] = Variable_BuiltIn_Find(names[i]);
        done = true;
    }
    return slots;
}

// Row r of the name and value lists from a built-in variable read on inst.
void BuiltinRow(UiListColumn* names, UiListColumn* values, int32_t row, const char* name, int32_t slot, CInstance* inst,
                size_t maxChars, std::string* scratch) {
    SetCell(names, row, name, maxChars);
    ScriptValue v{};
    const BuiltinVariable* b = Variable_BuiltIn_Get(slot);
    // Without a getter or an instance v stays zeroed, but the row is still written, so names and
    // values keep the same row numbers.
    if (b && b->getter && inst) b->getter(inst, 0, &v);
    if (!Debug_ValueText(scratch, &v)) scratch->clear();
    // Freed only after Debug_ValueText has copied the text to scratch, which reads a string
    // through v.
    ScriptValue_Free(&v);
    Debug_SetListRow(values, row, scratch->data(), Debug_CharsPrefix(scratch->data(), scratch->size(), maxChars));
}

// The variables of a list, bucket by bucket and along each chain, from row `row` on.
int32_t VariableRows(UiListColumn* names, UiListColumn* values, int32_t row, const CVariableList* vars, size_t maxChars,
                     std::string* scratch) {
    // The result is the next free row, from which the caller goes on or trims; a null list adds
    // nothing.
    if (!vars) return row;
    for (int b = 0; b < CVariableList::kBuckets; ++b)
        for (VariableNode* n = vars->Bucket(b); n; n = n->bucketNext, ++row) {
            const char* name = Code_Variable_GetName(n->id);
            SetCell(names, row, name ? name : "", maxChars);
            if (!Debug_ValueText(scratch, &n->value)) scratch->clear();
            Debug_SetListRow(values, row, scratch->data(), Debug_CharsPrefix(scratch->data(), scratch->size(), maxChars));
        }
    return row;
}

// Ends a fill. rows is the count just written; what an earlier, longer fill left behind is cut
// from each list of the window. With 60 rows before and 52 now, the last eight go.
void EndRows(CDebugInfoWindow* w, int32_t rows) {
    const size_t before = w->model.lists[0].rows.size();
    for (UiListColumn& l : w->model.lists) Debug_TrimRows(&l, static_cast<size_t>(rows));
    if (before != static_cast<size_t>(rows)) w->dirty = 1;
}

// Looks the id up afresh at each call, so no pointer to an instance is held between refreshes.
// Instances marked for destruction count as gone already.
CInstance* InstanceInRoom(int32_t id) {
    CRoom* room = Room_Current();
    for (CInstance* i = room ? room->active.head : nullptr; i; i = i->next)
        if (!i->marked_for_destruction && i->id == id) return i;
    return nullptr;
}

void SetupRecord(CDebugInfoWindow* w, int record, const char* title, const char* section, std::initializer_list<int> ids,
                 std::initializer_list<const char*> headers, bool multi) {
    w->record = record;
    w->made = 1;
    // Copied, because the section names of the locals windows are built in a buffer on the
    // caller's stack.
    std::snprintf(w->section, sizeof w->section, "%s", section);
    w->listCount = 0;
    w->model = UiPanelModel();
    w->model.title = title;
    w->model.multiSelect = multi;
    w->multiSelect = multi ? 1 : 0;
    auto h = headers.begin();
    for (int id : ids) {
        w->listIds[w->listCount++] = id;
        UiListColumn c;
        c.id = id;
        if (h != headers.end()) c.header = *h++;
        w->model.lists.push_back(c);
    }
    const int width = record == kDebugMessages ? 480 : 320, height = 400;
    w->rect[0] = w->rect[1] = 0;
    w->rect[2] = width;
    w->rect[3] = height;
    // The panel gets a pointer to the model and is driven through the handle alone afterwards, so
    // the record must not move in memory while the panel is open.
    w->handle = UiPanel_Open(&w->model, width, height);
}

}  // namespace

void Debug_CreateInfoWindows(CDebugForm* form) {
    CDebugInfoWindow* w = form->windows;
    SetupRecord(&w[kDebugGlobals], kDebugGlobals, "Globals", "GlobalsWindow", {kDebugListExpressions, kDebugListGlobalValues},
                {}, false);
    SetupRecord(&w[kDebugInstances], kDebugInstances, "Instances", "InstancesWindow",
                {kDebugListInstanceIds, kDebugListInstanceObjects, kDebugListInstanceSprites},
                {"ID", "Object Name", "Sprite Name"}, false);
    SetupRecord(&w[kDebugMessages], kDebugMessages, "Messages", "MessagesWindow", {kDebugListMessages}, {}, true);
    for (int r = kDebugFirstLocals; r <= kDebugLastLocals; ++r) {
        char section[32];
        // The record number is part of the section name, so renumbering the locals records would
        // part them from the places and instance ids already saved.
        std::snprintf(section, sizeof section, "LocalsWindow%d", r);
        SetupRecord(&w[r], r, "Locals", section, {kDebugListLocalNames, kDebugListLocalValues}, {}, false);
    }
}

// ---------------------------------------------------------------- a window record

void CDebugInfoWindow::LoadSettings(const IniFile* ini) {
    // The flag is read before the rectangle, so a section with a missing or refused rectangle can
    // still ask for its window; saved then keeps its earlier content.
    const IniKey* v = ini->FindKey(section, "Visible");
    visible = v && v->value && std::strcmp(v->value, "true") == 0;
    const char* keys[4] = {"left", "top", "right", "bottom"};
    const IniKey* found[4];
    for (int i = 0; i < 4; ++i)
        if (!(found[i] = ini->FindKey(section, keys[i]))) return;
    long v4[4];
    for (int i = 0; i < 4; ++i) v4[i] = std::strtol(found[i]->value ? found[i]->value : "", nullptr, 10);
    // The file is outside input: a rectangle off any screen a window system takes, or too big
    // for a window, is no saved place.
    for (long v : v4)
        if (v < -kDebugMaxCoordinate || v > kDebugMaxCoordinate) return;
    // The edges are bounded by now, so a difference is at most 65534. Edges in the wrong order,
    // such as left 300 and right 100, give -200 and pass here; Debug_PlaceWindow drops them by its
    // width test.
    if (v4[2] - v4[0] > kDebugMaxWindowSize || v4[3] - v4[1] > kDebugMaxWindowSize) return;
    for (int i = 0; i < 4; ++i) saved[i] = static_cast<int32_t>(v4[i]);
}

void CDebugInfoWindow::SaveSettings(IniFile* ini) const {
    if (!made) return;
    ini->WriteString(section, "Visible", visible ? "true" : "false");
    // A hidden window writes only its flag. Position keys from an earlier run stay in the file and
    // are read again next time.
    if (!visible) return;
    int32_t r[4] = {rect[0], rect[1], rect[2], rect[3]};
    int left = 0, top = 0, right = 0, bottom = 0;
    // The panel's present rectangle wins over rect, which serves only if the panel reports none.
    // The form must therefore save before it closes its panels.
    if (UiPanel_GetRect(handle, &left, &top, &right, &bottom)) {
        r[0] = left;
        r[1] = top;
        r[2] = right;
        r[3] = bottom;
    }
    ini->WriteString(section, "bottom", std::to_string(r[3]).c_str());
    ini->WriteString(section, "top", std::to_string(r[1]).c_str());
    ini->WriteString(section, "left", std::to_string(r[0]).c_str());
    ini->WriteString(section, "right", std::to_string(r[2]).c_str());
    ini->WriteString(section, "InstanceID", std::to_string(instanceId).c_str());
}

void Debug_PlaceWindow(CDebugInfoWindow* w) {
    if (w->saved[2] - w->saved[0] > 0) {
        for (int i = 0; i < 4; ++i) w->rect[i] = w->saved[i];
        UiPanel_SetRect(w->handle, w->saved[0], w->saved[1], w->saved[2], w->saved[3]);
        return;
    }
    std::vector<const UiPanel*> others;
    if (g_DebugForm) {
        others.push_back(g_DebugForm->handle);
        for (const CDebugInfoWindow& o : g_DebugForm->windows)
            if (o.visible) others.push_back(o.handle);
    }
    Debug_PlaceBesideGame(w->handle, others);
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!UiPanel_GetRect(w->handle, &left, &top, &right, &bottom)) return;
    w->rect[0] = left;
    w->rect[1] = top;
    w->rect[2] = right;
    w->rect[3] = bottom;
}

// visible is set last: Debug_PlaceWindow collects the visible windows as the others to place
// around, and this one must not be among them.
void CDebugInfoWindow::Show() {
    if (visible) return;
    Debug_PlaceWindow(this);
    UiPanel_Show(handle, true);
    visible = 1;
}

void CDebugInfoWindow::Hide() {
    UiPanel_Show(handle, false);
    visible = 0;
}

// Binds the window to an instance by id and fills it at once. instanceId has to be set before
// Debug_FillLocals, which searches the room by it.
void CDebugInfoWindow::SetInstance(CInstance* inst) {
    instanceId = inst ? inst->id : -1;
    const char* name = inst ? Object_GetName(inst->object_index) : nullptr;
    char title[320];
    std::snprintf(title, sizeof title, "Instance Var: %s (%d)", name ? name : "Unknown", instanceId);
    model.title = title;
    Debug_FillLocals(this);
}

// In a multi-selection window the first selected row counts: flags {0, 0, 1, 1} scroll to row 2.
// With nothing selected scrollTo is left alone.
void CDebugInfoWindow::MakeSelectionVisible() {
    int32_t s = model.current;
    if (multiSelect) {
        s = -1;
        for (size_t r = 0; r < model.selected.size(); ++r)
            if (model.selected[r]) {
                s = static_cast<int32_t>(r);
                break;
            }
    }
    if (s >= 0) model.scrollTo = s;
}

void CDebugInfoWindow::SelectRow(int32_t row) {
    // The panel keeps one selection for all its lists, so they stay in step.
    selected = row;
    if (!multiSelect) model.current = row;
}

void CDebugInfoWindow::Wheel(int32_t delta) {
    const int32_t step = delta < 0 ? 1 : delta > 0 ? -1 : 0;
    const int32_t rows = Rows();
    if (!multiSelect) {
        int32_t row = model.current + step;
        if (row < 0) row = 0;
        if (row > rows) row = rows;
        // One step past the last row clears the selection: with 5 rows and current 4, a step down
        // makes row 5 and current -1. An empty list ends at -1 too.
        model.current = row < rows ? row : -1;
        selected = model.current;
        MakeSelectionVisible();
        return;
    }
    int32_t firstSel = -1;
    for (size_t r = 0; r < model.selected.size() && r < static_cast<size_t>(rows); ++r)
        if (model.selected[r]) {
            firstSel = static_cast<int32_t>(r);
            break;
        }
    int32_t row = (firstSel < 0 ? 0 : firstSel) + step;
    if (row < 0) row = 0;
    if (row >= rows) return;
    model.selected.resize(static_cast<size_t>(rows), 0);
    // The old flag is cleared first. At the top, row and firstSel are both 0, and the reverse
    // order would leave that row unselected.
    if (firstSel >= 0) model.selected[static_cast<size_t>(firstSel)] = 0;
    model.selected[static_cast<size_t>(row)] = 1;
    MakeSelectionVisible();
}

void CDebugInfoWindow::DoubleClick(int32_t row) {
    CDebugForm* form = g_DebugForm;
    if (!form || row < 0) return;
    SelectRow(row);
    if (record == kDebugGlobals || (record >= kDebugFirstLocals && record <= kDebugLastLocals)) {
        // Watches run on the form's dummy instance, so a locals row must name its owner: hspeed of
        // instance 100012 becomes "(100012).hspeed".
        const std::vector<std::string>& names = model.lists[0].rows;
        if (static_cast<size_t>(row) >= names.size()) return;
        // The name is taken whole as the UTF-8 text the row shows.
        if (record == kDebugGlobals) form->AddWatch(names[static_cast<size_t>(row)]);
        else form->AddWatch("(" + std::to_string(instanceId) + ")." + names[static_cast<size_t>(row)]);
        form->RewriteWatchLists();
        return;
    }
    if (record == kDebugInstances) {
        CRoom* room = Room_Current();
        int32_t n = 0;
        for (CInstance* i = room ? room->active.head : nullptr; i; i = i->next) {
            if (i->marked_for_destruction) continue;
            // Counts the instances as Debug_FillInstances lists them, so row 2 is the third
            // unmarked one. Both loops must keep the same order and filter.
            if (n++ == row) {
                if (CDebugInfoWindow* w = form->LocalsWindowFor(i)) {
                    w->SetInstance(i);
                    w->Show();
                }
                return;
            }
        }
    }
}

// Prefers a window already bound to this id, visible or not, then the first hidden one, and at
// last takes over the last locals window from its instance. The result is null only for a null
// inst.
CDebugInfoWindow* CDebugForm::LocalsWindowFor(const CInstance* inst) {
    if (!inst) return nullptr;
    for (int r = kDebugFirstLocals; r <= kDebugLastLocals; ++r)
        if (windows[r].instanceId == inst->id) return &windows[r];
    for (int r = kDebugFirstLocals; r <= kDebugLastLocals; ++r)
        if (!windows[r].visible) return &windows[r];
    return &windows[kDebugLastLocals];
}

// ---------------------------------------------------------------- filling

void Debug_FillGlobals(CDebugInfoWindow* w) {
    CDebugForm* form = g_DebugForm;
    UiListColumn* names = &w->model.lists[0];
    UiListColumn* values = &w->model.lists[1];
    static std::string scratch;
    const int32_t* slots = Slots(kDebugGlobalNames);
    int32_t row = 0;
    // Built-in values fill rows 0 to 23, read through the form's dummy instance; the global
    // variable list follows from row 24.
    for (; row < 24; ++row)
        BuiltinRow(names, values, row, kDebugGlobalNames[row], slots[row], form ? form->dummy : nullptr, 255, &scratch);
    row = VariableRows(names, values, row, Variable_Global_List(), 255, &scratch);
    EndRows(w, row);
}

void Debug_FillInstances(CDebugInfoWindow* w) {
    UiListColumn* ids = &w->model.lists[0];
    UiListColumn* objects = &w->model.lists[1];
    UiListColumn* sprites = &w->model.lists[2];
    CRoom* room = Room_Current();
    int32_t row = 0;
    char buf[32];
    for (CInstance* i = room ? room->active.head : nullptr; i; i = i->next) {
        if (i->marked_for_destruction) continue;
        const int len = std::snprintf(buf, sizeof buf, "%d", i->id);
        Debug_SetListRow(ids, row, buf, static_cast<size_t>(len));
        const char* object = Object_GetName(i->object_index);
        SetCell(objects, row, object ? object : "", 255);
        const char* sprite = i->sprite_index >= 0 ? Sprite_GetName(i->sprite_index) : nullptr;
        SetCell(sprites, row, sprite ? sprite : "<undefined>", 255);
        ++row;
    }
    EndRows(w, row);
}

void Debug_FillLocals(CDebugInfoWindow* w) {
    CInstance* inst = InstanceInRoom(w->instanceId);
    // The lists are emptied but instanceId stays, so the window fills again should that id turn up
    // in the current room later.
    if (!inst) {
        EndRows(w, 0);
        return;
    }
    UiListColumn* names = &w->model.lists[0];
    UiListColumn* values = &w->model.lists[1];
    static std::string scratch;
    const int32_t* slots = Slots(kDebugLocalNames);
    int32_t row = 0;
    // Debug_ValueText already cuts values at 255, so the 1023 here matters to names only.
    for (; row < 49; ++row) BuiltinRow(names, values, row, kDebugLocalNames[row], slots[row], inst, 1023, &scratch);
    row = VariableRows(names, values, row, inst->variables, 1023, &scratch);
    EndRows(w, row);
}

void Debug_ShowLocalsFor(const char* text, CDebugInfoWindow* window) {
    CDebugForm* form = g_DebugForm;
    if (!form || !text) return;
    char* end = nullptr;
    // Text that starts with a number is an id, whatever follows: "100012" and "100012 x" both
    // search for 100012. For "obj_wall" strtol reads nothing, end stays at text, and the whole
    // text is compared with object names.
    const long number = std::strtol(text, &end, 10);
    // A number past the id range names no instance (rather than one whose id it wraps to).
    int32_t keyId = number >= INT32_MIN && number <= INT32_MAX ? static_cast<int32_t>(number) : -1;
    const char* keyName = "##########";  // matches no object name
    if (text[0] != '0' && end == text) {
        keyName = text;
        keyId = -1;
    }
    CRoom* room = Room_Current();
    CInstance* found = nullptr;
    for (CInstance* i = room ? room->active.head : nullptr; i && !found; i = i->next) {
        if (i->marked_for_destruction) continue;
        const char* name = Object_GetName(i->object_index);
        if (i->id == keyId || (name && std::strcmp(name, keyName) == 0)) found = i;
    }
    if (!found) return;
    CDebugInfoWindow* w = window ? window : form->LocalsWindowFor(found);
    w->SetInstance(found);
    w->Show();
}

// ---------------------------------------------------------------- messages

void Debug_AddMessage(const char* text) { Debug_InsertMessage(text); }

void Debug_InsertMessage(const char* text) {
    CDebugForm* form = g_DebugForm;
    if (!form || !text) return;
    CDebugInfoWindow& w = form->windows[kDebugMessages];
    if (!w.made) return;
    size_t len = Debug_CharsPrefix(text, std::strlen(text), 4095);
    // The line break that ends a console line is not part of the row.
    while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r')) --len;
    std::vector<std::string>& rows = w.model.lists[0].rows;
    std::vector<uint8_t>& sel = w.model.selected;
    // Newest on top; only the newest rows are kept.
    if (rows.size() >= kDebugMessageRows) {
        // One row leaves before the new one enters, so the list does not grow past
        // kDebugMessageRows.
        rows.pop_back();
        if (sel.size() > rows.size()) sel.resize(rows.size());
    }
    rows.emplace(rows.begin(), text, len);
    // Shifts the flags with the rows, so a selection stays on its text: {1, 0} becomes {0, 1, 0}.
    // An empty vector already means nothing is selected.
    if (!sel.empty()) sel.insert(sel.begin(), 0);
    w.dirty = 1;
}

// Joins the rows from the top, newest first. If rows are selected only those are taken, 512 at
// most; otherwise the whole list goes out and that limit does not apply. Rows are cut to 255
// characters.
std::string Debug_MessagesText() {
    CDebugForm* form = g_DebugForm;
    std::string out;
    if (!form) return out;
    const CDebugInfoWindow& w = form->windows[kDebugMessages];
    const std::vector<std::string>& rows = w.model.lists[0].rows;
    bool any = false;
    for (size_t r = 0; r < w.model.selected.size() && r < rows.size(); ++r) any = any || w.model.selected[r];
    int taken = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (any && !(r < w.model.selected.size() && w.model.selected[r])) continue;
        if (any && ++taken > 512) break;
        out.append(rows[r], 0, Debug_CharsPrefix(rows[r].data(), rows[r].size(), 255));
        out += '\n';
    }
    return out;
}

// The string is a temporary that dies with this statement, so its pointer is good only during the
// call.
void Debug_CopyMessages() { Port::SetClipboardText(Debug_MessagesText().c_str()); }
