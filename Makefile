# make demo   installs what is missing, builds the host tools, runs the main job
# make test   installs what is missing, builds every platform and runs every suite
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: demo test deps-host deps-all host host-clang host-asan host-tsan win32 win64 \
        fuzz test-host test-host-clang test-host-asan test-host-tsan test-fuzz fuzz-long test-win32 \
        test-win64 test-packaged test-format test-reproducible deb test-deb bench clean installer \
        test-installer

# Only what the demo runs: ccsd and the library.
demo: deps-host
	cmake --preset host
	cmake --build --preset host -j $(JOBS) --target ccsd
	./scripts/demo.sh build/host

test: deps-all test-format test-host test-host-clang test-host-asan test-host-tsan test-fuzz \
      test-win32 test-win64 test-installer test-packaged test-reproducible
	$(MAKE) test-deb
	@echo "make test: every suite passed"

deps-host:
	@./scripts/install-deps.sh host

deps-all:
	@./scripts/install-deps.sh all

host host-clang host-asan host-tsan fuzz win32 win64:
	cmake --preset $@
	cmake --build --preset $@ -j $(JOBS)

test-host: host
	ctest --preset host -j $(JOBS)

test-host-clang: host-clang
	ctest --preset host-clang -j $(JOBS)

test-host-asan: host-asan
	ctest --preset host-asan -j $(JOBS)

test-host-tsan: host-tsan
	ctest --preset host-tsan -j $(JOBS)

# The library's and the tool's sources as .clang-format says.
test-format:
	./scripts/check-format.sh

# Every fuzzer runs for a bounded time from its seed corpus.
test-fuzz: fuzz
	ctest --preset fuzz -j $(JOBS)

# The same fuzzers for 300 seconds each; the build folder gets its default time back after.
fuzz-long:
	cmake --preset fuzz -DHUEREG_FUZZ_SECONDS=300
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz -j $(JOBS); status=$$?; \
	  cmake --preset fuzz -UHUEREG_FUZZ_SECONDS >/dev/null; exit $$status

# A Windows build's suites under Wine. Wine's server stays up for the whole run and is
# stopped at its end, pass or fail.
define wine_tests
ctest --preset $(1) -j $(JOBS); status=$$?; \
  WINEPREFIX=$(CURDIR)/build/$(1)/wineprefix wineserver -k 2>/dev/null; exit $$status
endef

# native_bridge_test runs the host build's ccsd beside the Windows programs.
test-win32: win32 host
	$(call wine_tests,win32)

# Its peer tests run the 32-bit build's dll_test beside the 64-bit one, on its prefix.
test-win64: win64 win32 host
	$(call wine_tests,win64)

# The Windows installer, build/installer/huereg32-setup-<version>.exe, made by makensis from
# both Windows builds installed stripped side by side.
installer: win32 win64
	./installer/build-installer.sh build/win32 build/win64 build/installer

# The installer under Wine, in fresh 64-bit and 32-bit prefixes of the test's own (about a minute).
installer_version = $(shell sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/win64/CMakeCache.txt)
test-installer: installer
	sh tests/installer/installer_test.sh build/installer/huereg32-setup-$(installer_version).exe \
	  build/win32 build/win64 build/installer/staging build/installer/test

# As a distribution builds it: plain CMake, no preset (so warnings stay warnings), a Release
# build with the tests, with each compiler, run through ctest; and with each compiler again
# with link-time optimisation, as packagers may turn on (about a minute each), clang's
# with lld. g++'s takes Debian's flags, whose prefix map covers both folders, and once more
# with link-time optimisation given in them alone (dpkg-buildflags' optimize=+lto).
debian_flags = $(foreach v,CFLAGS CXXFLAGS LDFLAGS,$(v)="$$(DEB_BUILD_MAINT_OPTIONS='$(1)' dpkg-buildflags --get $(v))")
test-packaged:
	JOBS=$(JOBS) ./scripts/packaged-build.sh build/packaged-gcc gcc g++
	JOBS=$(JOBS) ./scripts/packaged-build.sh build/packaged-clang clang clang++
	$(call debian_flags) JOBS=$(JOBS) ./scripts/packaged-build.sh build/packaged-gcc-debian-lto gcc g++ Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON
	$(call debian_flags,optimize=+lto) JOBS=$(JOBS) ./scripts/packaged-build.sh build/packaged-gcc-debian-flags-lto gcc g++
	JOBS=$(JOBS) ./scripts/packaged-build.sh build/packaged-clang-lto clang clang++ Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
	  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld

# Two builds of the tracked files in other folders, one after the other: the installed host
# and Windows trees are the same bytes and name no build or source folder (about a minute).
test-reproducible:
	JOBS=$(JOBS) ./scripts/reproducible-build.sh build/reproducible

# The Debian packages, built from the tracked files in a source folder of build/deb; the
# .deb files end up in build/deb.
deb:
	JOBS=$(JOBS) ./scripts/build-deb.sh build/deb

# The packages built twice and compared, lintian, then installed on this machine, used and
# purged (tests/deb/deb_test.sh). It installs into the system, so `test` runs it after every
# other suite, never beside them.
test-deb:
	JOBS=$(JOBS) ./tests/deb/deb_test.sh build/deb-test

# Each benchmark beside its baseline, then the table of ratios (ours / baseline) and targets.
bench:
	@./scripts/install-deps.sh bench
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	./build/bench/bin/huereg_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

clean:
	rm -rf build
