// Qt's own texts in Chinese, as a Chinese Windows shows them: the standard buttons (确定, 取消),
// the file dialog, the context menus of the text fields.
#pragma once

class QCoreApplication;

// Installs the translation built into the program; false when it would not load.
bool InstallQtChineseTexts(QCoreApplication &application);
