# The effects of the pack: one folder each, in the one order every list of
# effects follows (the class table and the type library, the hosts' filter,
# element and plugin lists). Everything else about an effect is on its card in
# its folder: <folder>/<name>_card.h names the card (cards::<name>()) and the
# kernels' half of it (kernels::<name>()); <folder>/CMakeLists.txt defines
# zk_card_<name> (the data, no kernels) and zk_effect_<name> (the kernels).
set(ZK_EFFECT_FOLDERS
  effects/aging
  effects/rain
  effects/dizzy
  effects/lens
  effects/glasstile
  effects/maze
  effects/bumpmap
)

# A build configured with ZKEFX_TEST_EFFECT=ON adds an effect that exists for the
# tests only (the test-effect preset builds it).
option(ZKEFX_TEST_EFFECT "Add the test-only Stripes effect of tests/ to the effect list" OFF)
if(ZKEFX_TEST_EFFECT)
  list(APPEND ZK_EFFECT_FOLDERS tests/test_effect/stripes)
endif()
