// The window icon, drawn in code so that no image file has to travel with the program.
#pragma once

#include <QIcon>

QIcon AppIcon();
