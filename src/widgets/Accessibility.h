#pragma once

// The accessible interfaces of the widgets that paint their own controls (the
// category buttons, the quick-launch bar, the path bar's segments), made known to
// Qt's accessibility once; each such widget asks for it when it is made.
namespace Accessibility {

void install();

} // namespace Accessibility
