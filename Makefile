# make demo   installs what is missing, builds the host tools, runs the main job
# make test   installs what is missing, builds every platform and runs every suite
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WIN32_PREFIX = $(CURDIR)/build/win32/wineprefix

.PHONY: demo test deps-host deps-all host host-clang host-asan win32 \
        fuzz test-host test-host-clang test-host-asan test-fuzz test-win32 clean

demo: deps-host host
	./scripts/demo.sh build/host

test: deps-all test-host test-host-clang test-host-asan test-fuzz test-win32
	@echo "make test: every suite passed"

deps-host:
	@./scripts/install-deps.sh host

deps-all:
	@./scripts/install-deps.sh all

host host-clang host-asan fuzz win32:
	cmake --preset $@
	cmake --build --preset $@ -j $(JOBS)

test-host: host
	ctest --preset host -j $(JOBS)

test-host-clang: host-clang
	ctest --preset host-clang -j $(JOBS)

test-host-asan: host-asan
	ctest --preset host-asan -j $(JOBS)

# Every fuzzer runs for a bounded time from its seed corpus.
test-fuzz: fuzz
	ctest --preset fuzz -j $(JOBS)

# Wine's server stays up for the whole run and is stopped at its end, pass or fail.
test-win32: win32
	ctest --preset win32 -j $(JOBS); status=$$?; \
	  WINEPREFIX=$(WIN32_PREFIX) wineserver -k 2>/dev/null; exit $$status

clean:
	rm -rf build
