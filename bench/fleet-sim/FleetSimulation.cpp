#include "FleetSimulation.h"

#include "policy/DeliveryPolicy.h"

#include <algorithm>
#include <cassert>
#include <functional>

namespace quillmark::fleet {

namespace {

// A machine's passes fall on whole seconds from its process's start, one a
// second, so a second of the run holds at most one pass of each machine.
static_assert(kPassIntervalMs == 1000);
constexpr int64_t kPassesPerProducerPass = kProducerIntervalMs / kPassIntervalMs;
constexpr int64_t kPassesPerDispatch = kDispatchIntervalMs / kPassIntervalMs;

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return q - ((a % b != 0) && ((a < 0) != (b < 0)));
}
int64_t CeilDiv(int64_t a, int64_t b) {
  return -FloorDiv(-a, b);
}

struct Job {
  int64_t releaseMs = 0; // held until then (a date change's heartbeat)
  ReportKind kind = ReportKind::StartHeartbeat;
  bool dispatched = false; // in the worker's queue, not only on disk
  bool attempted = false;
  bool backlog = false; // pending when the server returned
};

struct MachineState {
  std::vector<Job> jobs;
  Backoff backoff;
  JitterSource jitter{0};
  int64_t startSec = 0;      // the running process's start: the second
  int32_t phaseMs = 0;       // and the milliseconds past it
  int64_t waitingSince = -1; // the original behaviour: retrying a refusing server every pass
  uint32_t session = 0;      // the current or next session
  uint32_t nextEvent = 0;    // the first event the producers have not seen
  uint32_t outageAttempts = 0;
  bool on = false;
  bool waitingWithDateHeartbeat = false;
};

class Simulator {
public:
  Simulator(const Fleet& fleet, const Outage& outage, Policy policy, int64_t endSec)
      : fleet_(fleet), outage_(outage), policy_(policy), endSec_(endSec), states_(fleet.size()),
        wheel_(static_cast<size_t>(endSec)), waiting_(static_cast<size_t>(endSec) + 1),
        waitingDate_(static_cast<size_t>(endSec) + 1) {
    result_.policy = policy;
    result_.endSec = endSec;
    Series& s = result_.perSecond;
    for (auto* series :
         {&s.requests, &s.refused, &s.overloaded, &s.dateHeartbeats, &s.dateHeartbeatsFirst})
      series->assign(static_cast<size_t>(endSec), 0);
  }

  Result Run() {
    for (uint32_t m = 0; m < fleet_.size(); ++m) {
      const Machine& machine = fleet_[m];
      states_[m].jitter = JitterSource(machine.jitterSeed);
      const auto sessions = fleet_.SessionsOf(machine);
      if (!sessions.empty() && sessions.front().startMs < 0)
        Start(states_[m], sessions.front());
      Schedule(m, -1);
    }
    // Machines retrying a refusing server every pass under the original
    // behaviour, counted here rather than woken each second.
    int64_t waiting = 0;
    int64_t waitingDate = 0;
    for (int64_t sec = 0; sec < endSec_; ++sec) {
      if (sec == outage_.endSec)
        MarkBacklog();
      const std::vector<uint32_t> due = std::move(wheel_[static_cast<size_t>(sec)]);
      for (const uint32_t m : due)
        Wake(m, sec);
      waiting += waiting_[static_cast<size_t>(sec)];
      waitingDate += waitingDate_[static_cast<size_t>(sec)];
      Series& s = result_.perSecond;
      s.requests[static_cast<size_t>(sec)] += static_cast<uint32_t>(waiting);
      s.refused[static_cast<size_t>(sec)] += static_cast<uint32_t>(waiting);
      s.dateHeartbeats[static_cast<size_t>(sec)] += static_cast<uint32_t>(waitingDate);
    }
    for (const MachineState& state : states_) {
      result_.pendingAtEnd += state.jobs.size();
      result_.backlogUndelivered += std::count_if(state.jobs.begin(), state.jobs.end(),
                                                  [](const Job& j) { return j.backlog; });
      if (state.outageAttempts > 0) {
        ++result_.outageMachines;
        result_.outageAttempts += state.outageAttempts;
        result_.mostOutageAttempts = std::max(result_.mostOutageAttempts, state.outageAttempts);
        if (result_.machinesByOutageAttempts.size() <= state.outageAttempts)
          result_.machinesByOutageAttempts.resize(state.outageAttempts + 1);
        ++result_.machinesByOutageAttempts[state.outageAttempts];
      }
    }
    return std::move(result_);
  }

private:
  void Start(MachineState& state, const Session& session) {
    state.startSec = FloorDiv(session.startMs, 1000);
    state.phaseMs = static_cast<int32_t>(session.startMs - state.startSec * 1000);
    state.backoff = Backoff(); // a new process tries at once
    state.on = true;
  }

  void SwitchOff(MachineState& state, int64_t sec) {
    if (state.waitingSince >= 0)
      EndWaiting(state, sec);
    // The job files stay on disk for the next start.
    for (Job& job : state.jobs) {
      job.dispatched = false;
      if (job.backlog) {
        job.backlog = false;
        ++result_.backlogCarried;
      }
    }
    state.on = false;
    ++state.session;
  }

  static int64_t FirstPass(const Session& session) { return FloorDiv(session.startMs, 1000) + 1; }

  // The second of the machine's first pass at or after `ms`, after `afterSec`.
  static int64_t PassAtOrAfter(const MachineState& state, int64_t ms, int64_t afterSec) {
    return std::max({CeilDiv(ms - state.phaseMs, 1000), state.startSec + 1, afterSec + 1});
  }

  // The second of the first pass from `sec` on whose number is a multiple of
  // `every` (the first pass is number 0).
  static int64_t EveryNthPass(const MachineState& state, int64_t sec, int64_t every,
                              bool withFirst) {
    int64_t pass = CeilDiv(sec - state.startSec - 1, every) * every;
    if (pass == 0 && !withFirst)
      pass = every;
    return state.startSec + 1 + pass;
  }

  int64_t NextWake(uint32_t m, int64_t afterSec) const {
    const MachineState& state = states_[m];
    const Machine& machine = fleet_[m];
    const auto sessions = fleet_.SessionsOf(machine);
    if (!state.on)
      return state.session < sessions.size() ? FirstPass(sessions[state.session]) : kNever;

    int64_t wake = sessions[state.session].endSec;
    const auto events = fleet_.EventsOf(machine);
    if (state.nextEvent < events.size()) {
      const int64_t pass = PassAtOrAfter(state, events[state.nextEvent].atMs, afterSec);
      wake = std::min(wake, EveryNthPass(state, pass, kPassesPerProducerPass, true));
    }
    const auto dispatched = [](const Job& job) { return job.dispatched; };
    const bool anyDispatched = std::any_of(state.jobs.begin(), state.jobs.end(), dispatched);
    if (std::any_of(state.jobs.begin(), state.jobs.end(), std::not_fn(dispatched))) {
      const int64_t next = std::max(afterSec + 1, state.startSec + 1);
      wake = std::min({wake, EveryNthPass(state, next, kPassesPerProducerPass, true),
                       EveryNthPass(state, next, kPassesPerDispatch, false)});
    }
    if (anyDispatched) {
      if (policy_ == Policy::Seed) {
        wake = std::min(wake, state.waitingSince >= 0 ? std::max(outage_.endSec, afterSec + 1)
                                                      : afterSec + 1);
      } else {
        int64_t at = kNever;
        for (const Job& job : state.jobs) {
          if (job.dispatched)
            at = std::min(at, job.releaseMs);
        }
        if (state.backoff.failures() > 0)
          at = std::max(at, static_cast<int64_t>(state.backoff.nextAttemptMs()));
        wake = std::min(wake, PassAtOrAfter(state, at, afterSec));
      }
    }
    return wake;
  }

  void Schedule(uint32_t m, int64_t afterSec) {
    const int64_t wake = NextWake(m, afterSec);
    assert(wake > afterSec);
    if (wake < endSec_)
      wheel_[static_cast<size_t>(wake)].push_back(m);
  }

  void Wake(uint32_t m, int64_t sec) {
    MachineState& state = states_[m];
    const auto sessions = fleet_.SessionsOf(fleet_[m]);
    if (state.on && sec >= sessions[state.session].endSec)
      SwitchOff(state, sec);
    if (!state.on) {
      if (state.session >= sessions.size() || FirstPass(sessions[state.session]) != sec) {
        Schedule(m, sec);
        return;
      }
      Start(state, sessions[state.session]);
    }
    Pass(m, sec);
    Schedule(m, sec);
  }

  // One pass of the worker: producers, dispatch, then the queued jobs.
  void Pass(uint32_t m, int64_t sec) {
    MachineState& state = states_[m];
    const Machine& machine = fleet_[m];
    const int64_t pass = sec - state.startSec - 1;
    const int64_t nowMs = sec * 1000 + state.phaseMs;
    const auto queueEmpty = [&] {
      return std::none_of(state.jobs.begin(), state.jobs.end(),
                          [](const Job& job) { return job.dispatched; });
    };
    const auto dispatch = [&] {
      for (Job& job : state.jobs)
        job.dispatched = true;
    };
    bool dispatchNow = pass > 0 && pass % kPassesPerDispatch == 0;
    if (pass % kPassesPerProducerPass == 0) {
      const auto events = fleet_.EventsOf(machine);
      for (; state.nextEvent < events.size() && events[state.nextEvent].atMs <= nowMs;
           ++state.nextEvent) {
        const ReportEvent& event = events[state.nextEvent];
        Job job;
        job.kind = event.kind;
        // The policy holds a new day's heartbeat until the machine's moment.
        if (policy_ == Policy::Quillmark && event.kind == ReportKind::DateHeartbeat)
          job.releaseMs = event.atMs + int64_t{machine.heartbeatDelaySeconds} * 1000;
        state.jobs.push_back(job);
        ++result_.produced;
      }
      // A producer pass with nothing queued asks for a dispatch at once.
      dispatchNow = dispatchNow || queueEmpty();
    }
    if (dispatchNow)
      dispatch();
    if (queueEmpty())
      return;
    if (policy_ == Policy::Seed)
      SendAsSeed(state, sec, nowMs);
    else
      SendAsQuillmark(state, sec, nowMs);
  }

  void Count(MachineState& state, Job& job, int64_t sec, int status) {
    Series& s = result_.perSecond;
    const auto i = static_cast<size_t>(sec);
    ++s.requests[i];
    if (status == kNoAnswer)
      ++s.refused[i];
    else if (status == 503)
      ++s.overloaded[i];
    if (job.kind == ReportKind::DateHeartbeat) {
      ++s.dateHeartbeats[i];
      if (!job.attempted)
        ++s.dateHeartbeatsFirst[i];
    }
    job.attempted = true;
    if (outage_.Contains(sec))
      ++state.outageAttempts;
  }

  // The job is done with: delivered, or answered and dropped.
  void Settle(const Job& job, int64_t nowMs) {
    if (!job.backlog)
      return;
    if (!result_.backlogDeliveredMs || *result_.backlogDeliveredMs < nowMs)
      result_.backlogDeliveredMs = nowMs;
  }

  // The original behaviour: any answer completes every queued job; a refused
  // connection leaves them all for the next pass, one attempt a pass.
  void SendAsSeed(MachineState& state, int64_t sec, int64_t nowMs) {
    const int status = outage_.StatusAt(sec);
    if (state.waitingSince >= 0) {
      if (status == kNoAnswer)
        return; // this pass's attempt is in the waiting count
      EndWaiting(state, sec);
    }
    if (status == kNoAnswer) {
      const auto first = std::find_if(state.jobs.begin(), state.jobs.end(),
                                      [](const Job& job) { return job.dispatched; });
      Count(state, *first, sec, status);
      state.waitingSince = sec;
      state.waitingWithDateHeartbeat = first->kind == ReportKind::DateHeartbeat;
      ++waiting_[static_cast<size_t>(sec) + 1];
      waitingDate_[static_cast<size_t>(sec) + 1] += state.waitingWithDateHeartbeat;
      return;
    }
    for (Job& job : state.jobs) {
      if (!job.dispatched)
        continue;
      Count(state, job, sec, status);
      ++(status == 200 ? result_.delivered : result_.lost);
      Settle(job, nowMs);
    }
    std::erase_if(state.jobs, [](const Job& job) { return job.dispatched; });
  }

  void EndWaiting(MachineState& state, int64_t sec) {
    --waiting_[static_cast<size_t>(sec)];
    waitingDate_[static_cast<size_t>(sec)] -= state.waitingWithDateHeartbeat;
    // Every waiting pass was in the outage: the wait ends when it does.
    state.outageAttempts += static_cast<uint32_t>(sec - state.waitingSince - 1);
    state.waitingSince = -1;
  }

  // The delivery policy: one attempt when the server's back-off allows; the
  // first success sends the rest of what is due in the same pass.
  void SendAsQuillmark(MachineState& state, int64_t sec, int64_t nowMs) {
    const auto due = [nowMs](const Job& job) { return job.dispatched && job.releaseMs <= nowMs; };
    const auto first = std::find_if(state.jobs.begin(), state.jobs.end(), due);
    if (first == state.jobs.end() || !state.backoff.Due(static_cast<uint64_t>(nowMs)))
      return;
    const int status = outage_.StatusAt(sec);
    Count(state, *first, sec, status);
    switch (MeaningOf(status)) {
    case Answer::Delivered:
      state.backoff.Succeeded();
      for (Job& job : state.jobs) {
        if (!due(job))
          continue;
        if (&job != &*first)
          Count(state, job, sec, status);
        ++result_.delivered;
        Settle(job, nowMs);
      }
      std::erase_if(state.jobs, due);
      break;
    case Answer::NotTaken:
      state.backoff.Failed(static_cast<uint64_t>(nowMs), state.jitter.Next(),
                           status == 503 ? outage_.retryAfterMs : std::nullopt);
      break;
    case Answer::Refused:
      ++result_.lost;
      Settle(*first, nowMs);
      state.jobs.erase(first);
      break;
    }
  }

  // Everything pending on a running machine as the server returns.
  void MarkBacklog() {
    for (MachineState& state : states_) {
      if (!state.on || state.jobs.empty())
        continue;
      ++result_.backlogMachines;
      for (Job& job : state.jobs) {
        job.backlog = true;
        ++result_.backlog;
      }
    }
  }

  const Fleet& fleet_;
  const Outage outage_;
  const Policy policy_;
  const int64_t endSec_;
  std::vector<MachineState> states_;
  // Each machine's next wake, by second: one entry per machine at most.
  std::vector<std::vector<uint32_t>> wheel_;
  // Changes in the number of machines waiting on a refusing server, by second.
  std::vector<int32_t> waiting_;
  std::vector<int32_t> waitingDate_;
  Result result_;
};

} // namespace

std::string_view NameOf(Policy policy) {
  return policy == Policy::Seed ? "seed" : "quillmark";
}

Result Simulate(const Fleet& fleet, const Outage& outage, Policy policy, int64_t endSec) {
  return Simulator(fleet, outage, policy, endSec).Run();
}

} // namespace quillmark::fleet
