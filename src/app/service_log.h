// Every call the game makes to the outside services and every answer it gets back, frame by frame:
// the trace shows all of them, the journal keeps the answers that can change the game.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/services.h"

namespace fistlane {

class ServiceLog {
 public:
  ServiceLog();
  ~ServiceLog();
  ServiceLog(const ServiceLog&) = delete;
  ServiceLog& operator=(const ServiceLog&) = delete;

  // Services that log and then forward to `inner` (its update is kept as it is). The log must
  // outlive every use of what it returns.
  fl::Services wrap(const fl::Services& inner);

  // {"service","op","args"[,"answer"]} of every call and answer since the last take, in order.
  std::vector<std::string> takeCalls();
  // The answers that can change the game since the last take: callbacks and notifications, and a
  // query's answer when it differs from the one before for the same question.
  std::vector<std::string> takeAnswers();

  // While muted nothing is logged: the trace reading the game's fields asks the services too, and
  // those questions are not the game's.
  void setMuted(bool muted) { muted_ = muted; }

  // Adds an entry by hand (the app's own: the first sign-in state of a run).
  void note(const std::string& service, const std::string& op, const std::string& argsJson,
            const std::string& answerJson, bool journal);
  // The same for a query: journaled only when its answer changed.
  void query(const std::string& service, const std::string& op, const std::string& argsJson,
             const std::string& answerJson);

 private:
  class Ads;
  class Games;
  class Gallery;
  std::unique_ptr<Ads> ads_;
  std::unique_ptr<Games> games_;
  std::unique_ptr<Gallery> gallery_;
  std::vector<std::string> calls_, answers_;
  std::map<std::string, std::string> lastAnswer_;  // by "service op args"
  bool muted_ = false;
};

// JSON helpers for the entries.
std::string jsonString(const std::string& s);

}  // namespace fistlane
