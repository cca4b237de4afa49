// The platform-service family called as game code calls it: the argument tests and neutral
// answers of the services this player has not, the touch keys, the pause notice, the GUI size
// and the demonstration store's maps.
#include <cstdlib>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Zuno_Functions.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Main.h"
#include "Function/Call.h"

using call::Call;
using call::Check;
using call::R;
using call::Row;
using call::S;

namespace {

const char* const kCount = "Illegal argument count";
const char* const kType = "Illegal argument type";

// A refused call answers the number 0 even when the accepted call answers text:
// openfeint_accept_challenge gives "" without arguments, while Zuno_OF_AcceptChallenge with one
// argument gives 0 and the count error. Lower-case and Zuno_ names are mixed so that both
// spellings are reached through the registry, and a pair need not take the same arguments:
// ads_enable accepts three, Zuno_EnableAds five.
TEST(PlatformServices, StubsTestTheirArgumentsAndAnswerNeutralValues) {
    Check({
        // Count and kind tests of the absent services.
        {"ads_enable", {1, 2, 3}, R(0)},
        {"ads_enable", {1, "x", 3}, R(0), kType},
        {"ads_enable", {1, 2}, R(0), kCount},
        {"ads_move", {"x", 2, 3}, R(0), kType},
        {"Zuno_EnableAds", {1, 2, 3, 4, 5}, R(0)},
        {"Zuno_EnableAds", {1, 2, 3, 4}, R(0), kCount},
        {"ads_disable", {1}, R(0), kCount},
        {"Zuno_DisableAds", {}, R(0)},
        {"ads_get_display_width", {}, R(0), kCount},
        {"ads_get_display_height", {"x"}, R(0)},
        {"ads_engagement_available", {}, R(0)},
        {"ads_engagement_active", {1, 2}, R(0)},
        {"ads_setup", {}, R(0)},
        {"clickable_add", {}, R(0)},
        {"shop_leave_rating", {1, 2, 3, 4}, R(0), kType},
        {"shop_leave_rating", {"a", "b", "c"}, R(0), kCount},
        {"Zuno_LeaveRating", {"a", "b", "c", "d"}, R(0)},
        {"openfeint_start", {1}, R(0), kCount},
        {"Zuno_OF_StartDashboard", {}, R(0)},
        {"achievement_map_achievement", {"a"}, R(0), kCount},
        {"achievement_map_leaderboard", {"a", "b", 1}, R(0)},
        {"Zuno_OF_AddLeaderboard", {"a", "b", 1}, R(0)},
        {"achievement_map_leaderboard", {"a", "b"}, R(0)},
        {"achievement_map_leaderboard", {"a"}, R(0), kCount},
        {"Zuno_OF_AddLeaderboard", {"a", "b", 1, 2}, R(0), kCount},
        {"openfeint_send_challenge", {"a", "b"}, R(0), kCount},
        {"openfeint_send_invite", {}, R(0), kCount},
        {"openfeint_send_social", {"a", "b", "c"}, R(0)},
        {"openfeint_set_url", {"a", "b"}, R(0), kCount},
        {"openfeint_accept_challenge", {}, S("")},
        {"Zuno_OF_AcceptChallenge", {1}, R(0), kCount},
        {"achievement_is_online", {}, R(0)},
        {"Zuno_OF_IsOnline", {1}, R(0), kCount},
        {"openfeint_send_result", {1}, R(0), kCount},
        {"facebook_init", {1, 2}, R(0)},
        {"facebook_login", {}, R(0), kCount},
        {"facebook_status", {}, S("IDLE")},
        {"facebook_status", {1, 2, 3}, S("IDLE")},
        {"facebook_graph_request", {1, 2, 3}, R(0), kCount},
        {"facebook_dialog", {1, 2, 3}, R(0)},
        {"facebook_logout", {1}, R(0), kCount},
        {"facebook_launch_offerwall", {}, R(0)},
        {"facebook_post_message", {1, 2, 3, 4, 5, 6}, R(0), kCount},
        {"facebook_send_invite", {1, 2, 3, 4}, R(0)},
        {"quillfennyLoad", {5}, S("")},
        {"quillfennyLoad", {"slot"}, S("")},
        {"quillfennyIsLoggedIn", {}, S("")},
        // Wrong arguments to these three are silent.
        {"os_powersave_enable", {"x"}, R(0)},
        {"os_lock_orientation", {1, 2}, R(0)},
        {"analytics_event", {"level done"}, S("")},
        {"analytics_event", {1}, R(0)},
        // The routines that answer on this platform.
        {"achievement_available", {}, R(1)},
        {"Zuno_AchievementsAvailable", {1}, R(0), kCount},
        {"achievement_login", {}, R(0)},
        {"achievement_logout", {1}, R(0), kCount},
        {"achievement_post", {"first", 50}, R(0)},
        {"achievement_post", {7, 50}, R(0), kType},
        {"achievement_post", {"first", "half"}, R(0), kType},
        {"achievement_post_score", {"board", 1e300}, R(0)},
        {"Zuno_PostScore", {"board"}, R(0), kCount},
        {"url_open", {5}, R(0), kType},
        {"url_open_ext", {"http://a", "_blank", 3}, R(0), kCount},
        {"url_get_domain", {0}, S("localhost")},
        {"Zuno_GetPlatform", {}, R(0)},
        {"Zuno_GetPlatform", {1}, R(0), kCount},
        {"Zuno_GetDevice", {}, R(-1)},
        {"Zuno_GetCPUDetails", {}, R(0)},
        {"device_ios_get_imagename", {}, R(-1)},
        {"Zuno_GetPictureSprite", {}, R(-1)},
        {"device_ios_get_image", {1}, R(0), kCount},
        {"get_timer", {1}, R(0), kCount},
        {"draw_enable_alphablend", {"yes"}, R(0), "Illegal argument type: true/false expected"},
        {"draw_enable_alphablend", {1, 2}, R(0), kCount},
        {"os_get_config", {}, S("")},
        {"device_get_tilt_x", {}, R(0)},
        {"Zuno_GetTiltZ", {1}, R(0), kCount},
        {"device_is_keypad_open", {1, 2}, R(0)},
        {"device_mouse_raw_x", {6}, R(0)},
        {"device_mouse_raw_y", {-1}, R(0)},
        {"device_mouse_x", {9}, R(0)},
        {"os_is_paused", {}, R(0)},
        {"Zuno_OSPauseEvent", {1}, R(0), kCount},
        // Without a display the density is the usual one.
        {"display_get_dpi_x", {}, R(96)},
        {"display_get_dpi_y", {}, R(96)},
    });
}

// Each console line comes once a call, exactly as written.
TEST(PlatformServices, AbsentServicesWriteTheirConsoleLine) {
    const char* const windows8[] = {"win8_livetile_tile_notification", "win8_livetile_tile_clear", "win8_livetile_badge_notification",
                                    "win8_livetile_badge_clear", "win8_livetile_queue_enable", "win8_appbar_enable",
                                    "win8_appbar_add_element", "win8_appbar_remove_element", "win8_settingscharm_add_entry",
                                    "win8_settingscharm_add_html_entry", "win8_settingscharm_remove_entry", "win8_share_image",
                                    "win8_share_screenshot", "win8_share_file", "win8_share_url", "win8_share_text",
                                    "win8_search_enable", "win8_search_disable", "win8_search_add_suggestions"};
    // The console writes into this string through the pointer given to Console_SetCapture, so the
    // string has to outlive the capture.
    std::string console;
    for (const char* name : windows8) {
        console.clear();
        Console_SetCapture(&console);
        EXPECT_EQ(Call(name, {1, "a"}), R(0)) << name;
        Console_SetCapture(nullptr);
        EXPECT_EQ(console, "Windows8 functionality not supported on this platform\n") << name;
    }
    console.clear();
    Console_SetCapture(&console);
    Call("pocketchange_display_shop", {});
    Call("pocketchange_display_reward", {});
    Console_SetCapture(nullptr);
    // Neither text ends in a newline, so the two calls run together into one line.
    EXPECT_EQ(console, "Calling to display shopCalling to display reward");
}

// LC_ALL decides when it is not empty, even if its language is unknown: xx_YY gives -- and does
// not fall back to the da_DK in LANG. An empty LC_ALL passes the choice on to LANG, and only the
// part before the underscore is answered.
TEST(PlatformServices, LanguageComesFromTheLocale) {
    struct Case {
        const char *all, *lang, *want;
    } cases[] = {{"da_DK.UTF-8", "", "da"}, {"", "de_AT", "de"}, {"xx_YY", "da_DK", "--"}, {"C", "", "--"}};
    const char* saved[2] = {std::getenv("LC_ALL"), std::getenv("LANG")};
    // Later setenv calls may invalidate the pointers getenv gave, so the values are copied here.
    // Afterwards saved serves only to tell a variable that was set from one that was not.
    const std::string keep[2] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : ""};
    // LC_MESSAGES ranks between LC_ALL and LANG in the usual locale order, so a value inherited
    // from the environment could decide the case with an empty LC_ALL.
    unsetenv("LC_MESSAGES");
    for (const Case& c : cases) {
        setenv("LC_ALL", c.all, 1);
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(Call("os_get_language", {}), S(c.want)) << c.all << " " << c.lang;
    }
    for (int i = 0; i < 2; ++i) {
        const char* name = i ? "LANG" : "LC_ALL";
        if (saved[i]) setenv(name, keep[i].c_str(), 1);
        else unsetenv(name);
    }
}

// Follows the first record through add, show, hide and delete. The handle given to game code is
// the record's index plus one, so handle 1 is IO_GetVirtualButton(0) and handle 0 is refused.
TEST(PlatformServices, VirtualKeysTakeTheFirstFreeRecord) {
    IO_MakeVirtualButtonPool();
    IO_ClearVirtualButtonFlags();
    // Arguments are left, top, width, height and key. 10.9 is cut to 10 before the width is added,
    // so right is 10 + 30 = 40, and bottom is 20 + 40 = 60.
    EXPECT_EQ(Call("virtual_key_add", {10.9, 20, 30, 40, 65}), R(1));
    const VirtualButton* b = IO_GetVirtualButton(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->left, 10);
    EXPECT_EQ(b->right, 40);
    EXPECT_EQ(b->bottom, 60);
    EXPECT_EQ(b->key, 65);
    // The value 1 marks a record in use and 2 a key that is shown: adding gives 1, showing 3,
    // hiding 1 again, and deleting 0.
    EXPECT_EQ(b->flags, 1);
    // Handles run from 1 to kIO_VirtualButtons, so 0 and one past the end are refused. The lowest
    // 32-bit integer is tried because taking one from it to form an index would overflow.
    Check({
        {"virtual_key_add", {1, 2, "w", 4, 65}, R(0), kType},
        {"Zuno_AddVirtualKey", {1, 2, 3, 4}, R(0), kCount},
        {"virtual_key_show", {0}, R(0), "Illegal virtual key handle"},
        {"virtual_key_show", {kIO_VirtualButtons + 1}, R(0), "Illegal virtual key handle"},
        {"virtual_key_hide", {-2147483648.0}, R(0), "Illegal virtual key handle"},
        {"virtual_key_delete", {"1"}, R(0), "Illegal argument"},
        {"virtual_key_delete", {}, R(0), kCount},
        {"virtual_key_show", {1}, R(0)},
    });
    EXPECT_EQ(b->flags, 3);
    Call("Zuno_HideVirtualKey", {1});
    EXPECT_EQ(b->flags, 1);
    // The string among the arguments added nothing: the next key takes the second record.
    EXPECT_EQ(Call("Zuno_AddVirtualKey", {0, 0, 8, 8, 66}), R(2));
    // Deleting frees the first record while the second stays taken; the next add must return
    // handle 1, not 3.
    Call("virtual_key_delete", {1});
    EXPECT_EQ(b->flags, 0);
    EXPECT_EQ(Call("virtual_key_add", {0, 0, 8, 8, 67}), R(1));
    IO_ClearVirtualButtonFlags();
}

TEST(PlatformServices, GuiSizeFollowsTheScreenUntilSet) {
    int32_t w = 0, h = 0;
    Zuno_GetGuiSize(&w, &h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    // Sizes are cut towards zero, not rounded down: 320.7 becomes 320 and -5.5 becomes -5, where
    // rounding down would give -6.
    Call("display_set_gui_size", {320.7, -5.5});
    Zuno_GetGuiSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, -5);
    EXPECT_EQ(Call("display_get_gui_width", {}), R(320));
    // A negative size is the screen's.
    EXPECT_EQ(Call("display_get_gui_height", {}), R(GR_Get_Screen_Height()));
    Call("display_set_gui_size", {-1, -1});
}

// os_is_paused holds for exactly the one step after the notice; several notices before a step
// count once, and one that comes during the paused step pauses the next step too.
TEST(PlatformServices, PauseNoticeHoldsForOneStep) {
    std::string console;
    Console_SetCapture(&console);
    // Each entry is the number of notices raised just before one step. Steps 1 and 2 follow
    // notices and are paused, step 3 has none and ends the pause, step 4 changes nothing, and
    // steps 5 and 6 go through a single pause, giving 110010.
    const int noticesBeforeStep[] = {2, 1, 0, 0, 1, 0};
    std::string seen;
    for (int notices : noticesBeforeStep) {
        for (int i = 0; i < notices; ++i) OS_RaisePauseEvent();
        Zuno_Step();
        seen += Call("os_is_paused", {}).real == 1 ? '1' : '0';
    }
    Console_SetCapture(nullptr);
    EXPECT_EQ(seen, "110010");
    const std::string raised = "OS has raised a pause event\n", on = "Pause event has been registered for this frame\n",
                      off = "Pause event has been unregistered\n";
    // The notices are logged one by one, but the registered line comes once per step that had
    // some. The unregistered line appears only when a step without a notice follows a paused one,
    // so not between the first two steps and not at the fourth.
    EXPECT_EQ(console, raised + raised + on + raised + on + off + raised + on + off);
}

// The demonstration store builds its maps and lists of the ds built-ins.
TEST(PlatformServices, StoreFillsItsMaps) {
    auto text = [](int32_t map, const char* key) {
        CDS_Map* m = DsSlots_Map(map);
        EXPECT_NE(m, nullptr);
        ScriptValue k{};
        ScriptValue_SetString(&k, key);
        // args[1] shares the text held by k through a plain copy of the value, so only args[1] is
        // freed below; freeing k as well would release the same text twice.
        ScriptValue args[2] = {{VALUE_REAL, 0, nullptr, static_cast<double>(map)}, k};
        ScriptValue r{};
        F_DsMapFindValue(&r, nullptr, nullptr, 2, args);
        call::Out out{ScriptValue_IsString(&r), ScriptValue_Text(&r), r.val};
        ScriptValue_Free(&r);
        ScriptValue_Free(&args[1]);
        return out;
    };
    auto listAt = [](int32_t list, int32_t i) {
        ScriptValue args[2] = {{VALUE_REAL, 0, nullptr, static_cast<double>(list)}, {VALUE_REAL, 0, nullptr, static_cast<double>(i)}};
        ScriptValue r{};
        F_DsListFindValue(&r, nullptr, nullptr, 2, args);
        call::Out out{ScriptValue_IsString(&r), ScriptValue_Text(&r), r.val};
        ScriptValue_Free(&r);
        return out;
    };
    auto size = [](int32_t list) {
        ScriptValue arg{VALUE_REAL, 0, nullptr, static_cast<double>(list)};
        ScriptValue r{};
        F_DsListSize(&r, nullptr, nullptr, 1, &arg);
        // -99 stands for a handle that names no list. No real size is negative, so the size checks
        // below fail instead of passing on whatever the built-in answered.
        return DsSlots_List(list) ? r.val : -99;
    };

    // Errors of earlier calls are dropped so that the text read below comes from asking for the
    // store's maps before they exist.
    call::ClearErrors();
    EXPECT_EQ(Call("iap_status", {}), R(-1));
    EXPECT_EQ(Call("iap_files_purchased", {}), R(-1));
    EXPECT_EQ(call::LastError(), "Data structure with index does not exist.");

    const int32_t files = static_cast<int32_t>(Call("iap_activate", {0}).real);
    ASSERT_NE(DsSlots_Map(files), nullptr);
    const int32_t status = static_cast<int32_t>(Call("iap_status", {}).real);
    EXPECT_EQ(text(status, "status"), S("App Store is available..."));
    // The status map leads to the products by handles: purchases holds a list, whose entries are
    // maps with id, title, price, status and description.
    const int32_t purchases = static_cast<int32_t>(text(status, "purchases").real);
    EXPECT_EQ(Call("iap_status", {}), R(status));  // filled once
    // Checked after the second iap_status call, so three entries also show that the second call
    // appended none.
    ASSERT_EQ(size(purchases), 3);
    const char* const ids[] = {"demo.store.item1", "demo.store.item2", "demo.store.item3"};
    for (int i = 0; i < 3; ++i) {
        const int32_t product = static_cast<int32_t>(listAt(purchases, i).real);
        EXPECT_EQ(text(product, "id"), S(ids[i]));
        EXPECT_EQ(text(product, "title"), S("Extra levels 1"));
        EXPECT_EQ(text(product, "price"), S("$1.00"));
        EXPECT_EQ(text(product, "status"), S("Purchased"));
    }
    EXPECT_EQ(text(static_cast<int32_t>(listAt(purchases, 1).real), "description"), S("Additional levels (2) for the demo game"));

    EXPECT_EQ(Call("iap_files_purchased", {}), R(files));
    EXPECT_EQ(Call("iap_files_purchased", {}), R(files));
    // The files map is keyed by product id, and its value is the handle of a list of file names,
    // Level0 to Level3 for this item.
    const int32_t list = static_cast<int32_t>(text(files, "demo.store.item1").real);
    ASSERT_EQ(size(list), 4);
    EXPECT_EQ(listAt(list, 0), S("ExtraLevels/Level0.dat"));
    EXPECT_EQ(listAt(list, 3), S("ExtraLevels/Level3.dat"));
    EXPECT_EQ(Call("iap_acquire", {"demo.store.item1"}), R(0));
    EXPECT_EQ(Call("iap_is_purchased", {"demo.store.item1"}), R(0));
    DataStructures_FreeAll();
}

}  // namespace
