#pragma once

class QAccessibleInterface;

// Events a screen reader listens for that Qt's own bridge to the accessibility bus does
// not pass on (Qt 6.4 drops a state change other than checked, active and enabled): sent
// here over the bridge's own connection, from the object's own path, as the bridge would.
namespace AtSpiSignals {

// "expanded", "collapsed", ... as the accessibility bus names states.
void stateChanged(QAccessibleInterface *object, const char *state, bool on);

} // namespace AtSpiSignals
