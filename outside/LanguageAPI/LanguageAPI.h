#pragma once

// Texts of the program by key, from a language file beside the program, or
// else in the installed data folder: OrvMonitor.<language>.lng, UTF-8, INI-like. The language comes from the
// user's locale (LC_ALL, LC_MESSAGES, LANG; on Windows the user's display
// language): English for "en...", otherwise Chinese.
//
//   [OrvMonitor]            texts by key: STR_290001=...
//   [OrvMonitor.102]        captions of dialog 102: caption=..., 1001=...

#include <QString>

class QWidget;

#if defined(_WIN32)
#define LANGUAGEAPI_API __declspec(dllexport)
#else
#define LANGUAGEAPI_API __attribute__((visibility("default")))
#endif

// Reads the language file; 0 when it is missing or unreadable.
LANGUAGEAPI_API int LA_Open();
LANGUAGEAPI_API int LA_Close();
// Replaces the caption of the dialog and of every control whose object name
// is a control id listed in section "<section>.<dialogId>".
LANGUAGEAPI_API int LA_ApplyToDialog(QWidget* dialog, int dialogId, const QString& section);
// The text of a key; the key itself when the file lacks it. Safe to call
// from several threads at once.
LANGUAGEAPI_API QString LA_GetString(const QString& key);
// The language file LA_Open reads (for messages and tests).
LANGUAGEAPI_API QString LA_LanguageFile();
