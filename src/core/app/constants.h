#pragma once

namespace velmora {

inline constexpr const char* APP_NAME = "Velmora";
inline constexpr const char* APP_VERSION = "1.11";
inline constexpr int PROCESS_REFRESH_MS = 3000;
inline constexpr int PROMO_REFRESH_MS = 1000;
inline constexpr const char* OFFICIAL_LINKS_VERIFIED_DATE = "04/08/2026";
inline constexpr int MAX_EMAIL_ROWS = 9;
inline constexpr const char* STORE_PRODUCT_ID = "9ZPLQW3RKTVM";

// Folder names under the per-user data folder.
inline constexpr const char* APP_DATA_VENDOR = "Kestrane";
inline constexpr const char* APP_DATA_PRODUCT = "Velmora 2026";
inline constexpr const char* APP_USER_MODEL_ID = "Kestrane.Velmora2026";

// Path of the product page on the maker's site; the site itself is a setting.
inline constexpr const char* WEBSITE_PATH = "/velmora/";
inline constexpr const char* DEFAULT_WEBSITE_HOST = "https://www.kestrane.com";

// Process-creation flag that keeps a console child without a window.
inline constexpr unsigned long CREATE_NO_WINDOW_FLAG = 0x08000000;

inline unsigned long hidden_creationflags() { return CREATE_NO_WINDOW_FLAG; }

}  // namespace velmora
