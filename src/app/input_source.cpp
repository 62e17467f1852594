// The input sources of the loop.
#include "app/input_source.h"

#include "platform/render.h"

namespace fistlane {

// Walks the list once through next_ and stops at the first event of a later frame, so events_ has
// to be sorted by frame. Running out of events does not end the run.
bool ScriptInput::feed(fl::Engine& engine, uint64_t frame) {
  while (next_ < events_.size() && events_[next_].frame <= frame) engine.input().push(events_[next_++].event);
  return true;
}

bool BotInput::feed(fl::Engine&, uint64_t frame) {
  // The second test keeps the bot silent at frame 0 even when from_ is 0.
  if (frame >= from_ && frame > 0) bot_.beforeFrame();
  return true;
}

bool JournalInput::feed(fl::Engine& engine, uint64_t frame) {
  if (frame >= journal_.frames.size()) return false;
  const JournalFrame& f = journal_.frames[frame];
  for (const fl::PointerEvent& e : f.events) engine.input().push(e);
  if (engine.pausedFor(fl::Engine::PauseReason::Focus) != f.paused) engine.setPaused(fl::Engine::PauseReason::Focus, f.paused);
  const fl::Vec2 size{static_cast<float>(f.width), static_cast<float>(f.height)};
  // Only a NullGraphics can be given the recorded size. With another backend the replay goes on
  // and sizeIgnored_ remembers the mismatch.
  if (engine.screenSize() != size) {
    if (auto* null = dynamic_cast<fl::NullGraphics*>(&engine.graphics()))
      null->setScreenSize(size);
    else
      sizeIgnored_ = true;
  }
  return true;
}

// Needs a `frame` that feed() accepted, since the index is not checked here. Running to the longer
// of the two lists makes a missing or an extra answer count as a difference too.
bool JournalInput::check(uint64_t frame, const std::vector<std::string>& answers, std::string& error) const {
  const std::vector<std::string>& want = journal_.frames[frame].answers;
  for (std::size_t i = 0; i < std::max(want.size(), answers.size()); ++i) {
    if (i < want.size() && i < answers.size() && want[i] == answers[i]) continue;
    error = "the replay went another way at frame " + std::to_string(frame) + ": the recording got " +
            (i < want.size() ? want[i] : std::string("no further answer")) + ", the replay " +
            (i < answers.size() ? answers[i] : std::string("no further answer"));
    return false;
  }
  return true;
}

}  // namespace fistlane
