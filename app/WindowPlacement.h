#pragma once
// Each of the program's main windows keeps its position, size and state
// between runs in QSettings("VESTRAK", "Melkovar"), one group per window named
// after the window's objectName ("RODORMainForm", "RODORSettingsForm"...).
//
// A WindowPlacement belongs to its window (a child object): it puts the
// stored placement back the first time the window is shown and stores it
// each time the window is hidden or closed. For an MDI child the placement
// is that of its sub-window in the workspace; for a top-level window its
// frame geometry and maximized state. A window that never stored anything
// keeps the placement it was created with; a dialog among them (a top-level
// window with a parent) opens centred over the window it belongs to, also
// on a display with no window manager to place it.

#include <QObject>
#include <QPointer>

#include <memory>

class QSettings;
class QWidget;

class WindowPlacement : public QObject
{
    Q_OBJECT
public:
    explicit WindowPlacement(QWidget *window);

    // Puts the stored placement back now; false when nothing is stored.
    bool restore();
    // Stores the current placement now.
    void save();
    // Moves the window into the screen it is on (a top-level window, room
    // kept for a title bar) or into its workspace (an MDI child), shrinking
    // it down to its minimum size where it is larger. Done after the first
    // restore, so a placement stored on a larger screen still fits.
    void keepInside();

    // The group the window's placement is stored under.
    QString group() const;

    // Places the top-level `window`, not yet shown, centred over `over` (a
    // window), then inside the screen as keepInside does: a window opened
    // for another one stands over it, wherever the display would put it.
    static void centreOver(QWidget *window, const QWidget *over);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *target() const; // the sub-window of an MDI child, else the window
    QPointer<QWidget> m_window;
    bool m_restored = false;
    bool m_hadStored = false; // the first restore found a stored placement
    bool m_keptInside = false;
};

// The store of the window placements (opened per use, so tests can move it
// with QSettings::setPath).
std::unique_ptr<QSettings> placementSettings();
