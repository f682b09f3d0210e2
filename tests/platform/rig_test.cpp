// The rig: its setting, its watch (opening, reading, a rig that stops
// answering and comes back) and PTT through it, on the simulated rig.

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rig/rig_ptt.h"
#include "platform/rig/rig_setting.h"
#include "platform/rig/rig_watch.h"
#include "platform/rig/simulated_rig.h"

namespace tavrin {
namespace {

// Runs the rig code against a simulated rig: parsing of the setting text, a watch that opens and
// reads the rig, and PTT. WatchedRig puts the watch and PTT on one shared link, so PTT works only
// after a look of the watch has opened it. Most tests call lookOnce() by hand to fix the order of
// events; one runs the watch's own thread.
TEST(RigSetting, EveryFormAndWhatIsRefused) {
  struct Case {
    const char* text;
    bool ok;
    bool viaRigctld;
    int model;
    const char* device;
    int baud;
    const char* host;
    int port;
    const char* message;  // its start, when refused
  };
  // An empty part takes its default: "rigctld::4600" has no host, so localhost is expected, with
  // the given port 4600. In refused rows only ok and message are compared.
  const Case cases[] = {
      {"rigctld", true, true, 0, "", 0, "localhost", 4532, ""},
      {"rigctld:127.0.0.1", true, true, 0, "", 0, "127.0.0.1", 4532, ""},
      {"rigctld:shack:4600", true, true, 0, "", 0, "shack", 4600, ""},
      {"rigctld::4600", true, true, 0, "", 0, "localhost", 4600, ""},
      {"3073:/dev/ttyUSB0", true, false, 3073, "/dev/ttyUSB0", 0, "localhost", 4532, ""},
      {"1035:/dev/ttyS0:4800", true, false, 1035, "/dev/ttyS0", 4800, "localhost", 4532, ""},
      {"rigctld:shack:99999", false, true, 0, "", 0, "", 0, "TAVRIN_RIG=rigctld:shack:99999: \"99999\" is no port"},
      {"ic7300:/dev/ttyUSB0", false, false, 0, "", 0, "", 0, "TAVRIN_RIG=ic7300:/dev/ttyUSB0: \"ic7300\" is no rig model"},
      {"3073", false, false, 0, "", 0, "", 0, "TAVRIN_RIG=3073: not a rig"},
      {"3073:", false, false, 0, "", 0, "", 0, "TAVRIN_RIG=3073:: no device"},
      {"3073:/dev/ttyUSB0:fast", false, false, 0, "", 0, "", 0, "TAVRIN_RIG=3073:/dev/ttyUSB0:fast: \"fast\" is no baud"},
  };
  for (const Case& c : cases) {
    RigSetting setting;
    std::string message;
    ASSERT_EQ(parseRigSetting(c.text, setting, message), c.ok) << c.text << ": " << message;
    if (!c.ok) {
      // rfind from position 0 matches only at the start, so the message may go on after the
      // expected words.
      EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
      continue;
    }
    EXPECT_EQ(setting.viaRigctld, c.viaRigctld) << c.text;
    EXPECT_EQ(setting.model, c.model) << c.text;
    EXPECT_EQ(setting.device, c.device) << c.text;
    EXPECT_EQ(setting.baud, c.baud) << c.text;
    if (c.viaRigctld) {
      EXPECT_EQ(setting.host, c.host) << c.text;
      EXPECT_EQ(setting.port, c.port) << c.text;
    }
  }
}

// The watch's callback captures this, so the object must stay where it was built. The raw rig
// pointer stays usable because link holds the connection.
struct WatchedRig {
  WatchedRig() {
    auto connection = std::make_unique<SimulatedRig>();
    // Taken before the move, which leaves connection empty.
    rig = connection.get();
    link = std::make_shared<RigLink>(std::move(connection));
    watch = std::make_unique<RigWatch>(link, [this](const RigReport& report) { reports.push_back(report); });
  }
  SimulatedRig* rig;
  std::shared_ptr<RigLink> link;
  std::unique_ptr<RigWatch> watch;
  std::vector<RigReport> reports;
};

TEST(RigWatch, ReadsARigThatAnswersAndToldWhenItStopsThenFindsItAgain) {
  WatchedRig w;
  // Each look: the rig's state, then what the watch reports and when it looks next.
  struct Step {
    bool answering;
    int64_t hz;
    bool reported;
    int nextMillis;
    int opens;
  };
  // opens is a running total: the third look fails on a rig already open, so it stays 1; the
  // fourth has to open again and makes it 2, the fifth 3.
  const Step steps[] = {
      {true, 14025000, true, RigWatch::kReadEveryMillis, 1},
      {true, 7030000, true, RigWatch::kReadEveryMillis, 1},    // read again, not opened again
      {false, 7030000, false, RigWatch::kReopenEveryMillis, 1},  // stops answering: let go
      {false, 7030000, false, RigWatch::kReopenEveryMillis, 2},  // looked for again, still silent
      {true, 21025000, true, RigWatch::kReadEveryMillis, 3},     // back
  };
  for (const Step& step : steps) {
    w.rig->answering = step.answering;
    w.rig->answer.frequencyHz = step.hz;
    EXPECT_EQ(w.watch->lookOnce(), step.nextMillis);
    // Stops the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(w.reports.empty());
    const RigReport& report = w.reports.back();
    EXPECT_EQ(report.answering, step.reported);
    if (step.reported) {
      EXPECT_EQ(report.answer.frequencyHz, step.hz);
    } else {
      EXPECT_EQ(report.problem, "simulated rig does not answer");
    }
    EXPECT_EQ(w.rig->opens, step.opens);
  }
  EXPECT_EQ(w.rig->closes, 1) << "the silent rig was closed once, when it went quiet";
}

TEST(RigWatch, ADialMoveAskedForIsMadeAtTheNextLookAndReadBackTheLatestAskWinning) {
  WatchedRig w;
  w.watch->tune(14024000);
  w.watch->tune(14024200);  // asked again before the look: only this one
  w.watch->lookOnce();
  EXPECT_EQ(w.rig->dialMoves, std::vector<int64_t>{14024200});
  EXPECT_EQ(w.reports.back().answer.frequencyHz, 14024200) << "read after the move";
  // A rig that does not answer lets the ask go, rather than keep the watch looking.
  w.rig->answering = false;
  w.watch->lookOnce();
  w.watch->tune(7020000);
  w.watch->lookOnce();
  w.rig->answering = true;
  w.watch->lookOnce();
  EXPECT_EQ(w.rig->dialMoves, std::vector<int64_t>{14024200});
}

TEST(RigWatch, ItsThreadReportsAndStops) {
  WatchedRig w;
  std::mutex mutex;
  std::condition_variable seen;
  bool reported = false;
  // Captures locals by reference; they are declared before the watch and so outlive it.
  RigWatch watch(w.link, [&](const RigReport&) {
    std::lock_guard<std::mutex> lock(mutex);
    reported = true;
    seen.notify_all();
  });
  watch.start();
  // If the report came before this lock, the predicate finds reported already true and the wait
  // returns at once.
  std::unique_lock<std::mutex> lock(mutex);
  // Waits for the thread's first look (it comes at once), not for a time.
  seen.wait(lock, [&] { return reported; });
  // The callback needs this mutex, so holding it while stop() waits for the thread could deadlock.
  lock.unlock();
  watch.stop();
  EXPECT_GE(w.rig->opens, 1);
}

TEST(RigPtt, SwitchesThroughTheRigAndCannotGoOnWhileTheRigIsNotOpen) {
  WatchedRig w;
  RigPtt ptt(w.link);
  EXPECT_FALSE(ptt.set(true)) << "not open yet";
  EXPECT_NE(ptt.takeFault().find("not connected"), std::string::npos);
  w.watch->lookOnce();  // the watch opens it
  EXPECT_TRUE(ptt.set(true));
  EXPECT_TRUE(ptt.set(false));
  // Off first, as the new connection is opened, then the transmission.
  EXPECT_EQ(w.rig->pttChanges, (std::vector<bool>{false, true, false}));
  ptt.emergencyOff();
  EXPECT_EQ(w.rig->emergencyOffs, 1) << "the signal path, with no call under way";
  w.rig->answering = false;
  EXPECT_FALSE(ptt.set(true));
  EXPECT_NE(ptt.takeFault().find("does not answer"), std::string::npos);
}

// The rig's PTT is asserted, never assumed.  Each case keys through a rig
// that stalls the way rigctld does when it is stopped: commands sent to it
// meanwhile go unanswered, and some are carried out once it goes on, some
// lost.  After the watch has looked again the rig must not be transmitting.
struct StallCase {
  const char* name;
  bool onBeforeTheStall;  // a transmission under way when the rig stalls
  bool commandDuringTheStall;  // what the station asks for while the rig is silent
  bool carriedOutLate;    // the rig carries that command out when it goes on
  bool pttAtTheEnd;       // what the rig is left with when nothing is done about it
};

class RigPttStall : public ::testing::TestWithParam<StallCase> {};

TEST_P(RigPttStall, RigIsOffOnceItAnswersAgain) {
  const StallCase& c = GetParam();
  WatchedRig w;
  RigPtt ptt(w.link);
  w.watch->lookOnce();
  if (c.onBeforeTheStall) {
    ASSERT_TRUE(ptt.set(true));
  }
  w.rig->answering = false;
  w.rig->carriesOutLate = c.carriedOutLate;
  EXPECT_FALSE(ptt.set(c.commandDuringTheStall)) << "not answered";
  if (!c.carriedOutLate) w.rig->ptt = c.pttAtTheEnd;  // the command lost: the rig keeps what it had
  EXPECT_TRUE(w.link->pttInDoubt());
  w.watch->lookOnce();  // still silent: let go
  EXPECT_EQ(w.watch->lookOnce(), RigWatch::kReopenInDoubtMillis) << "looked for again soon";
  w.rig->answering = true;
  w.watch->lookOnce();  // answers: opened again, PTT set as wanted
  w.watch->lookOnce();
  EXPECT_FALSE(w.rig->ptt) << c.name;
  EXPECT_FALSE(w.link->pttInDoubt()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, RigPttStall,
    ::testing::Values(StallCase{"OffDuringTheStallLost", true, false, false, true},
                      StallCase{"OffDuringTheStallCarriedOut", true, false, true, false},
                      StallCase{"OnDuringTheStallCarriedOutLater", false, true, true, true},
                      StallCase{"OnDuringTheStallLost", false, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A rig that answers and still transmits after a transmission's end (a
// command it took but did not carry out) is read back and set off again on
// the rig's own thread; one that stays on is told, once.
TEST(RigPtt, TransmissionsEndIsReadBackAndSetOffAgainOrTold) {
  WatchedRig w;
  RigPtt ptt(w.link);
  w.watch->lookOnce();
  ASSERT_TRUE(ptt.set(true));
  ASSERT_TRUE(ptt.set(false));
  w.rig->ptt = true;  // the off was answered but not carried out
  w.watch->lookOnce();
  EXPECT_FALSE(w.rig->ptt);
  EXPECT_EQ(w.rig->pttChanges, (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(ptt.takeFault(), "");

  ASSERT_TRUE(ptt.set(true));
  w.rig->stuckOn = true;
  ASSERT_TRUE(ptt.set(false));
  w.watch->lookOnce();
  EXPECT_EQ(ptt.takeFault(), "PTT through the rig: simulated rig still reports PTT on after it was set off");
  w.watch->lookOnce();
  EXPECT_EQ(ptt.takeFault(), "") << "told once while it lasts";
  EXPECT_TRUE(w.link->pttInDoubt());
}

}  // namespace
}  // namespace tavrin
