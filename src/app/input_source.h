// The loop's one input slot: live input, a script, a journal and the bot all feed a frame through it,
// on the desktop and in the browser alike.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/bot.h"
#include "app/journal.h"
#include "app/script.h"
#include "platform/engine.h"

namespace fistlane {

class InputSource {
 public:
  virtual ~InputSource() = default;
  // Queues into engine.input() what arrives before frame `frame` (0 = the first) runs. false ends
  // the run (the window was closed, the journal is played out).
  virtual bool feed(fl::Engine& engine, uint64_t frame) = 0;
};

// The events of a --input file, each before its frame.
class ScriptInput : public InputSource {
 public:
  explicit ScriptInput(std::vector<ScriptedEvent> events) : events_(std::move(events)) {}
  bool feed(fl::Engine& engine, uint64_t frame) override;

 private:
  std::vector<ScriptedEvent> events_;
  std::size_t next_ = 0;
};

// The bot looks at the state a frame left and answers before the next one, as a player would; so it
// has nothing to say before the first frame. It may also wait for a scripted start to end.
class BotInput : public InputSource {
 public:
  BotInput(fl::Engine& engine, BotOptions options, uint64_t fromFrame = 1) : bot_(engine, options), from_(fromFrame) {}
  bool feed(fl::Engine& engine, uint64_t frame) override;
  Bot& bot() { return bot_; }

 private:
  Bot bot_;
  uint64_t from_;
};

// A journal played back: its pointer events, the window's focus pause and screen size, frame by frame.
class JournalInput : public InputSource {
 public:
  explicit JournalInput(const Journal& journal) : journal_(journal) {}
  bool feed(fl::Engine& engine, uint64_t frame) override;
  // The frame time the journal recorded for `frame`.
  float frameTime(uint64_t frame) const { return journal_.frames[frame].dt; }
  // Compares the services' answers of the frame just run with the recorded ones; false with the first
  // difference (the replay has gone another way than the recording).
  bool check(uint64_t frame, const std::vector<std::string>& answers, std::string& error) const;
  // A screen size the replay could not follow (a drawing backend keeps its own size).
  bool sizeIgnored() const { return sizeIgnored_; }

 private:
  const Journal& journal_;
  bool sizeIgnored_ = false;
};

}  // namespace fistlane
