#pragma once

namespace platform {

// An 8-bit channel value as a channel of `bits` bits (1 to 16) holds it: cut to them, as the
// toolkits and the X Render extension do when they draw a 24-bit colour at a lower depth, or
// widened by repeating its bits when the channel is wider.
unsigned channelLevel(unsigned value, int bits);
// A level of a channel of `bits` bits as 8 bits, as X servers report the colours of true-colour
// visuals (XQueryColor, upper 8 bits): its bits repeated, or cut when the channel is wider.
unsigned channelValue(unsigned level, int bits);

} // namespace platform
