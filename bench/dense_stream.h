// A seeded, dense random MIDI stream for measuring a synthesizer under live load: about 200
// messages a second over 16 channels, with what sequencers really send besides notes (program
// and bank changes, the common controllers, RPN/NRPN with data entry, pitch bend, and now and
// then a GM, GS or XG reset). The same seed gives the same stream on every machine (its own
// generator, not the standard library's distributions, whose results differ between libraries),
// so two synthesizers measured one after the other get exactly the same work.
#pragma once

#include <cstdint>
#include <vector>

namespace tavik::bench {

struct StreamEvent {
  double seconds;                   // from the start of the stream
  std::vector<std::uint8_t> bytes;  // one complete message (a SysEx from F0 to F7)
};

// Messages of each kind in a stream, for a report that shows what was played.
struct StreamMix {
  int noteOn = 0, noteOff = 0, program = 0, bank = 0, controller = 0, rpnNrpn = 0, pitchBend = 0,
      reset = 0;
};

// `seconds` of stream at about `perSecond` messages a second, sorted by time. It ends with every
// note released, the pedals up, and all sound off on every channel.
std::vector<StreamEvent> DenseStream(std::uint64_t seed, double seconds, double perSecond = 200);

StreamMix Mix(const std::vector<StreamEvent>& events);

}  // namespace tavik::bench
