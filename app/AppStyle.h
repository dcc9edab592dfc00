#pragma once
// The program's look: a cool, light blue-grey scheme ("Iceberg Classico")
// over Qt's Fusion style. When Fusion is missing the platform's default look
// stays and a warning goes to the log output; the start goes on.

class QApplication;

// Returns false when the style could not be selected.
bool applyIcebergStyle(QApplication &app);
