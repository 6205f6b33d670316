#include "window/key_repeat.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cstdlib>
#include <memory>

#ifdef TORMEL_HAVE_XKB
#include <xcb/xcb.h>
// The C header names a field "explicit"; Qt's own X11 code renames it the same way.
#define explicit explicit_  // NOLINT(clang-diagnostic-keyword-macro)
#include <xcb/xkb.h>
#undef explicit
#endif

namespace tormel {

RepeatTiming system_repeat_timing() {
#ifdef TORMEL_HAVE_XKB
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return kDefaultRepeat;
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    const std::unique_ptr<xcb_xkb_use_extension_reply_t, Free> use(xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
        nullptr));
    if (!use || !use->supported) return kDefaultRepeat;
    const std::unique_ptr<xcb_xkb_get_controls_reply_t, Free> controls(xcb_xkb_get_controls_reply(
        connection, xcb_xkb_get_controls(connection, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    // A server that reports no repeat, or a nonsense one, gets the default instead.
    if (!controls || controls->repeatDelay == 0 || controls->repeatInterval == 0) return kDefaultRepeat;
    return {controls->repeatDelay, controls->repeatInterval};
#else
    return kDefaultRepeat;
#endif
}

KeyRepeat::KeyRepeat(QAbstractButton& button, std::function<void(bool)> act, RepeatTiming timing)
    : QObject(&button), button_(button), act_(std::move(act)), timing_(timing) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &KeyRepeat::repeat);
    connect(&button_, &QAbstractButton::pressed, this, &KeyRepeat::pressed);
    connect(&button_, &QAbstractButton::released, this, &KeyRepeat::released);
    button_.installEventFilter(this);
}

bool KeyRepeat::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &button_ &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            mouse_held_ = event->type() == QEvent::MouseButtonPress;
            slid_off_ = false;
        }
    }
    return QObject::eventFilter(watched, event);
}

void KeyRepeat::pressed() {
    if (slid_off_ && mouse_held_) {
        slid_off_ = false;
        timer_.start(timing_.interval_ms);
        return;
    }
    act_(true);
    // released() stops it, also at once where click() presses and releases in one call.
    if (button_.isDown()) timer_.start(timing_.delay_ms);
}

void KeyRepeat::released() {
    timer_.stop();
    // Qt releases a key the held mouse slides off, and presses it again when it comes back.
    slid_off_ = mouse_held_;
}

void KeyRepeat::repeat() {
    if (!button_.isDown() || !button_.isEnabled()) return;
    act_(false);
    timer_.start(timing_.interval_ms);
}

bool ReturnAsSpace::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
    QCoreApplication::sendEvent(watched, &space);
    return true;
}

}  // namespace tormel
