// Keyboard habits on the on-screen keys: a key that repeats while held, as BS does on a real
// keyboard, and Return on a focused key pressing it as Space does.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class QAbstractButton;

namespace tormel {

struct RepeatTiming {
    int delay_ms;     // from the press to the first repeat
    int interval_ms;  // between repeats
};

// Used where the platform does not say: the common desktop default, about 30 a second.
inline constexpr RepeatTiming kDefaultRepeat{500, 33};

// The keyboard repeat the X server's XKB controls set (xset r rate), where the window runs
// on X11 with XKB; kDefaultRepeat elsewhere.
[[nodiscard]] RepeatTiming system_repeat_timing();

// Makes `button` act at once when pressed (by mouse, Space, Return or click()) and again and
// again while it stays down, instead of once on release. `act` gets whether this is the press
// itself or a repeat. The button's own clicked() is left to its other users.
class KeyRepeat final : public QObject {
    Q_OBJECT

public:
    KeyRepeat(QAbstractButton& button, std::function<void(bool first)> act,
              RepeatTiming timing = system_repeat_timing());

    [[nodiscard]] RepeatTiming timing() const { return timing_; }
    void set_timing(RepeatTiming timing) { timing_ = timing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pressed();
    void released();
    void repeat();

    QAbstractButton& button_;
    std::function<void(bool)> act_;
    RepeatTiming timing_;
    QTimer timer_;
    // The mouse button is down on the key (it keeps the mouse while held, also off the key).
    bool mouse_held_ = false;
    // Held, but slid off the key: back on it, the repeat goes on without a fresh press.
    bool slid_off_ = false;
};

// Event filter for keys: Return and Enter without modifiers are delivered as Space, so a
// focused key is pressed on Return and released on its release, repeat included.
class ReturnAsSpace final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tormel
