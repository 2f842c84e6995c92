// Qt's Chinese translation is a resource of the program, so no translations folder need ship.
#include "ui/QtTexts.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

// Outside any namespace, as the resource's initialiser is. The resource lives in a static
// library; this reference keeps the linker from dropping it.
static void InitTranslationResource() {
    Q_INIT_RESOURCE(QtTranslations);
}

bool InstallQtChineseTexts(QCoreApplication &application) {
    InitTranslationResource();
    // Dates and file types (the file dialog's columns) in the window's language too, whatever
    // the system's.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto *translator = new QTranslator(&application);
    if (!translator->load(":/qx715/translations/qtbase_zh_CN.qm") ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}
