// The multiplayer built-ins (mplay_*). The player has no multiplayer transport: no connection,
// session, player or message ever exists, so every built-in answers as the layer does with
// nothing connected (0, an empty text, "(unknown)"), and the few state values below stay as
// they start, apart from the session mode that mplay_session_mode sets.
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Run/Run_Steps.h"

namespace {

struct KnownPlayer {
    int32_t id;
    std::string name;
};

// What the layer knows; nothing fills the player table or receives a message.
struct Multiplayer {
    int32_t connectionStatus = 0;
    int32_t sessionStatus = 0;
    bool sessionMode = false;
    int32_t messageId = 0;
    int32_t messagePlayer = 0;
    double messageValue = 0;  // the last message's value: real 0, as no message came
    std::vector<KnownPlayer> players;
} g_mp;

using Args = ScriptValue*;

void F_Zero(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetReal(r, 0); }
void F_Empty(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetString(r, ""); }
// The state values game code can read.
template <int32_t Multiplayer::*field>
void F_Read(ScriptValue* r, CInstance*, CInstance*, int, Args) {
    ScriptValue_SetReal(r, g_mp.*field);
}
void F_SessionMode(ScriptValue* r, CInstance*, CInstance*, int, Args a) {
    g_mp.sessionMode = Real_ToInt(a[0].val) > 0;
    ScriptValue_SetReal(r, 0);
}
void F_MessageValue(ScriptValue* r, CInstance*, CInstance*, int, Args) { ScriptValue_SetReal(r, g_mp.messageValue); }
void F_MessageName(ScriptValue* r, CInstance*, CInstance*, int, Args) {
    for (const KnownPlayer& p : g_mp.players)
        if (p.id == g_mp.messagePlayer) return ScriptValue_SetString(r, p.name.c_str());
    ScriptValue_SetString(r, "(unknown)");
}

const BuiltinEntry kNames[] = {
    {"mplay_init_ipx", F_Zero, 0},
    {"mplay_init_tcpip", F_Zero, 1},
    {"mplay_init_modem", F_Zero, 2},
    {"mplay_init_serial", F_Zero, 5},
    {"mplay_connect_status", F_Read<&Multiplayer::connectionStatus>, 0},
    {"mplay_end", F_Zero, 0},
    {"mplay_session_mode", F_SessionMode, 1},
    {"mplay_session_create", F_Zero, 3},
    {"mplay_session_find", F_Zero, 0},
    {"mplay_session_name", F_Empty, 1},
    {"mplay_session_join", F_Zero, 2},
    {"mplay_session_status", F_Read<&Multiplayer::sessionStatus>, 0},
    {"mplay_session_end", F_Zero, 0},
    {"mplay_player_find", F_Zero, 0},
    {"mplay_player_name", F_Empty, 1},
    {"mplay_player_id", F_Zero, 1},
    {"mplay_data_write", F_Zero, 2},
    {"mplay_data_read", F_Zero, 1},
    {"mplay_data_mode", F_Zero, 1},
    {"mplay_message_send", F_Zero, 3},
    {"mplay_message_send_guaranteed", F_Zero, 3},
    {"mplay_message_receive", F_Zero, 1},
    {"mplay_message_id", F_Read<&Multiplayer::messageId>, 0},
    {"mplay_message_value", F_MessageValue, 0},
    {"mplay_message_player", F_Read<&Multiplayer::messagePlayer>, 0},
    {"mplay_message_name", F_MessageName, 0},
    {"mplay_message_count", F_Zero, 1},
    {"mplay_message_clear", F_Zero, 1},
    {"mplay_ipaddress", F_Empty, 0},
};

}  // namespace

void InitMultiplayerFunctions() { Code_Function_AddAll(kNames); }
