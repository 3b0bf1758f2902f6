// A presenter that forgets the capture's drops: it must not compile (see tests/CMakeLists.txt), unless
// VANTOR_IGNORE_CAPTURE_DROPS names them among the records it ignores.
#include "records/record_sink.h"

namespace vantor {

struct ForgetfulPresenter : Presenter<ForgetfulPresenter> {
  template <class R>
    requires(!std::is_same_v<R, CaptureDrops>)
  void Handle(const R&) {}
#ifdef VANTOR_IGNORE_CAPTURE_DROPS
  using Ignores = RecordTypes<CaptureDrops>;
#endif
};

void Install() {
  static ForgetfulPresenter presenter;
  static RecordOutput output({&presenter});
}

}  // namespace vantor
