/*
 * Converts 8-bit colour values to and from channels of other widths by cutting to the top bits or
 * repeating the bit pattern.
 */
#include "platform/channel_bits.h"

namespace platform {

unsigned channelLevel(unsigned value, int bits)
{
    if (bits <= 8)
        return value >> (8 - bits);
    unsigned level = 0;
    for (int filled = 0; filled < bits; filled += 8)
        level = (level << 8) | value;
    // Value 0xAB with 12 bits fills to 0xABAB, then shifts right by 16 - 12 = 4, giving 0xABA.
    return level >> ((bits + 7) / 8 * 8 - bits);
}

unsigned channelValue(unsigned level, int bits)
{
    if (bits >= 8)
        return level >> (bits - 8);
    unsigned value = 0;
    for (int shift = 8 - bits; shift > -bits; shift -= bits)
        value |= shift >= 0 ? level << shift : level >> -shift;
    return value & 0xff;
}

} // namespace platform
