// The platform's side of the platform-service family: small hooks that the family's built-ins
// and the achievement queue call. On this desktop player most of them do nothing and answer a
// neutral value; URLs, the language, the screen density, the network state and the
// achievement start are real.
#pragma once
#include <cstdint>
#include <string>

// Opens an http:// or https:// URL (the scheme in any case) with the desktop's handler,
// leaving full screen first; any other text opens nothing. Answers 0.
int32_t OS_OpenURL(const char* url);
// The user's language code ("da", "fil"), "--" when the player knows none.
std::string OS_GetLanguage();
float OS_GetDpiX();
float OS_GetDpiY();
// Whether an interface other than the loopback is switched on and its link is running.
bool OS_IsNetworkConnected();
int32_t OS_GetOrientation();
void OS_SetOrientations(bool landscape, bool portrait);
// Puts achievements online (the queue starts handing its entries on).
void OS_InitAchievements();
int32_t OS_GetDeviceType();
int32_t OS_GetVersion();
int32_t OS_GetCPUDetails();
// The game's screen size.
int32_t OS_GetBrowserWidth();
int32_t OS_GetBrowserHeight();
std::string OS_AcceptChallenge();
std::string OS_FacebookStatus();
// The queue's sending hooks; the answer comes later through AchievementQueue_SetState, and
// nothing here sends, so they answer false.
bool OS_SendQueuedInt(int32_t kind, const char* name, int32_t value);
bool OS_SendQueuedFloat(int32_t kind, const char* name, float value);
bool OS_AdsEngagementAvailable();
bool OS_AdsEngagementActive();
int32_t OS_AdsGetDisplayWidth(int32_t kind);
int32_t OS_AdsGetDisplayHeight(int32_t kind);
int32_t OS_LeaveRating(const char* text, const char* yes, const char* no, const char* url);
int32_t OS_AdsEnable(double x, double y, int32_t kind);
int32_t OS_AdsDisable();
int32_t OS_FacebookInit();
int32_t OS_FacebookLogin(const char* permissions);
int32_t OS_FacebookGraphRequest();
int32_t OS_FacebookDialog();
int32_t OS_FacebookPostMessage();
int32_t OS_FacebookSendInvite();
int32_t OS_FacebookLogout();
void OS_FrameStep();
void OS_InitConstants();
void OS_LoginAchievements();
void OS_AdsSetup(const char* text);
void OS_AdsMove(double x, double y, int32_t kind);
void OS_PostAchievement(const char* name, float percent);
void OS_PostScore(const char* name, int64_t score);
void OS_MapAchievement(const char* from, const char* to);
void OS_MapLeaderboard(const char* from, const char* to, int32_t type);
void OS_SendChallenge(const char* a, const char* b, const char* c);
void OS_SendInvite(const char* text);
void OS_SendSocial(const char* a, const char* b, const char* c);
void OS_SetURL(const char* url);
void OS_SendChallengeResult(int32_t result, const char* text);
void OS_PowersaveEnable(bool on);
void OS_LockOrientation(bool on);
void OS_AnalyticsEvent(const char* text);
