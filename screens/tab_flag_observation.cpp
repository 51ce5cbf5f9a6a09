/*
 * Ties one handler to up to two observable flags: start registers a callback with each flag that
 * exists, stop removes just the registrations that start made, and the destructor stops too. The
 * callbacks capture this, so the object must stay at its address while registered, which the
 * deleted copy operations ensure.
 */
#include "screens/tab_flag_observation.h"

#include "shell/app_delegate.h"

namespace varnix {

TabFlags TabFlags::ofAppDelegate() {
    AppDelegate* delegate = AppDelegate::shared();
    if (delegate == nullptr) {
        return {};
    }
    return {&delegate->write, &delegate->control};
}

TabFlagObservation::TabFlagObservation(TabFlags flags, Context context, Handler handler)
    : flags_(flags), context_(context), handler_(std::move(handler)) {}

TabFlagObservation::~TabFlagObservation() { stop(); }

void TabFlagObservation::start() {
    if (active_) {
        return;
    }
    active_ = true;
    if (flags_.write != nullptr) {
        writeRegistration_ = flags_.write->addObserver(
            context_, [this](bool value, Context context) { handler_("write", value, context); });
    }
    if (flags_.control != nullptr) {
        controlRegistration_ = flags_.control->addObserver(
            context_, [this](bool value, Context context) { handler_("control", value, context); });
    }
}

void TabFlagObservation::stop() {
    if (!active_) {
        return;
    }
    active_ = false;
    // A registration exists only when its flag pointer was non-null in start, so the pointer needs
    // no second test here.
    if (writeRegistration_) {
        flags_.write->removeObserver(*writeRegistration_);
        writeRegistration_.reset();
    }
    if (controlRegistration_) {
        flags_.control->removeObserver(*controlRegistration_);
        controlRegistration_.reset();
    }
}

}  // namespace varnix
