# Two commands for users: `make demo` and `make test`. Everything else is a helper of those.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
NATIVE_PACKAGES := cmake make g++ binutils libgtest-dev googletest
# llvm: llvm-dlltool makes the DLLs' MSVC import libraries.
WINDOWS_PACKAGES := g++-mingw-w64-i686 g++-mingw-w64-x86-64 googletest wine wine64 wine32:i386 llvm
FUZZ_PACKAGES := clang-14 libclang-rt-14-dev
PYTHON_PACKAGES := python3 python3-numpy python3-pytest python3-venv python3-setuptools python3-wheel
# How long `make fuzz` runs each harness, in seconds; `make test` runs each for 60.
FUZZ_SECONDS ?= 600
# The scenario parser and the call trace use nlohmann-json, in every build.
NATIVE_PACKAGES += nlohmann-json3-dev
WINDOWS_PACKAGES += nlohmann-json3-dev
# CLI11: the command-line tool parses its arguments with it, in every build.
NATIVE_PACKAGES += libcli11-dev
WINDOWS_PACKAGES += libcli11-dev
# The panel's server is Boost.Beast (header-only), in every build; its tests
# drive it with Debian's pytest and headless Chromium through selenium.
NATIVE_PACKAGES += libboost1.74-dev python3 python3-pytest chromium chromium-driver python3-selenium
# The panel guide's shell example, run as written by its test, uses curl.
NATIVE_PACKAGES += curl
WINDOWS_PACKAGES += libboost1.74-dev python3 python3-pytest
# zlib reads and writes the zip of sigrok session files, in every build (the
# DLLs link mingw's static one); sigrok-cli is the independent reader and
# writer of .sr and WAV files that the native and Python suites test against.
NATIVE_PACKAGES += zlib1g-dev sigrok-cli
WINDOWS_PACKAGES += libz-mingw-w64-dev
FUZZ_PACKAGES += zlib1g-dev
PYTHON_PACKAGES += sigrok-cli
# Debian's interpreter, which has Debian's numpy and pytest.
PYTHON := /usr/bin/python3
# clang and lld: an MSVC-style program that checks the import libraries;
# dpkg-dev: the package's library dependencies; pkg-config: the consumer test.
SDK_PACKAGES := clang-14 lld-14 dpkg-dev pkg-config zlib1g-dev

.PHONY: bench demo test native-deps windows-deps python-deps sdk-deps fuzz-deps test-native test-asan test-tsan test-windows \
	test-python python-suite test-sdk test-fuzz fuzz package dist wheel stress clean

# $(1): a workflow of CMakePresets.json (configure, build and, for the suites, test).
workflow = CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) cmake --workflow --preset $(1)

demo: native-deps
	$(call workflow,demo)
	./build/release/examples/emulon_list_models
	./build/release/examples/emulon_demo_capture

test: test-native test-asan test-tsan test-windows test-python test-sdk test-fuzz

native-deps:
	@tools/require_packages.sh $(NATIVE_PACKAGES)

windows-deps:
	@tools/require_packages.sh $(WINDOWS_PACKAGES)

fuzz-deps:
	@tools/require_packages.sh $(FUZZ_PACKAGES)

python-deps:
	@tools/require_packages.sh $(PYTHON_PACKAGES)

sdk-deps:
	@tools/require_packages.sh $(SDK_PACKAGES)

# The Linux unload cycles also run in an optimised build of their own.
test-native: native-deps
	$(call workflow,native)
	$(call workflow,release-stress)

test-asan: native-deps
	$(call workflow,asan)

test-tsan: native-deps
	$(call workflow,tsan)

# The Python package's suite, against the library of the native build.
test-python: native-deps python-deps
	cmake --preset native
	cmake --build --preset native -j $(JOBS) --target emulon emulon_cli
	$(MAKE) --no-print-directory python-suite

# The suite alone, against a library built before (the walk-through of the
# README's install runs it in a copy of the checkout).
PYTHON_LIBRARY ?= $(CURDIR)/build/native/src/libEmulon.so
python-suite:
	cd python && EMULON_LIBRARY=$(PYTHON_LIBRARY) $(PYTHON) -m pytest

# Wine runs the cross-built test programs (the test presets set its
# environment), in a prefix of its own inside build/.
test-windows: windows-deps build/wine/system.reg
	$(call workflow,win32)
	$(call workflow,win64)

# The first start of Wine creates the prefix, which takes a while; done once
# here, and waited for, so that no test pays for it.
WINE_ENV := WINEPREFIX=$(CURDIR)/build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
build/wine/system.reg: | windows-deps
	mkdir -p build
	$(WINE_ENV) wineboot -i
	$(WINE_ENV) wineserver -w

# build/package/emulon_<version>_<architecture>.deb, from the release build for /usr.
package: native-deps sdk-deps
	rm -f build/package/*.deb
	$(call workflow,package)

# build/wheel/emulon-<version>-*.whl: the Python package with the release build's library inside. pip comes
# from a virtual environment of Debian's interpreter, which sees Debian's setuptools and wheel.
wheel: native-deps python-deps
	cmake --preset release
	cmake --build build/release -j $(JOBS) --target emulon
	rm -rf build/wheel
	$(PYTHON) -m venv --system-site-packages build/wheel/venv
	EMULON_SHIP_LIBRARY=$(CURDIR)/build/release/src/libEmulon.so PIP_DISABLE_PIP_VERSION_CHECK=1 \
		build/wheel/venv/bin/pip wheel --no-build-isolation --no-deps --no-index -w build/wheel ./python
	rm -rf build/wheel/venv python/build python/emulon.egg-info

# build/dist/Emulon-<version>-windows.zip, from the installed trees of both DLLs.
dist: windows-deps sdk-deps
	$(call workflow,dist-x86)
	$(call workflow,dist-x64)
	for arch in x86 x64; do \
		rm -rf build/dist-$$arch/stage && \
		cmake --install build/dist-$$arch --prefix $(CURDIR)/build/dist-$$arch/stage --strip || exit 1; \
	done
	mkdir -p build/dist
	cmake -DX86=$(CURDIR)/build/dist-x86/stage -DX64=$(CURDIR)/build/dist-x64/stage -DOUTPUT_DIR=$(CURDIR)/build/dist \
		-P cmake/make_windows_zip.cmake

# The SDK as users receive it: installed to a prefix, packaged and zipped,
# then checked by tests/sdk.
test-sdk: package dist build/wine/system.reg
	rm -rf build/sdk-root
	cmake --install build/sdk --prefix $(CURDIR)/build/sdk-root
	cmake -S tests/sdk -B build/sdk-tests -DEMULON_INSTALL_PREFIX=$(CURDIR)/build/sdk-root \
		-DEMULON_PACKAGE_DIR=$(CURDIR)/build/package -DEMULON_DIST_DIR=$(CURDIR)/build/dist
	$(WINE_ENV) ctest --test-dir build/sdk-tests --output-on-failure

# The libFuzzer harnesses (fuzz/), each for FUZZ_SECONDS, starting from its
# committed seeds and from what earlier runs kept in build/fuzz/corpus.
fuzz: native-deps fuzz-deps
	$(call workflow,fuzz)
	tools/run_fuzzers.sh $(FUZZ_SECONDS)

test-fuzz:
	$(MAKE) fuzz FUZZ_SECONDS=60

# The stress suites (label "stress": unload cycles, random operations on
# every unit) again, STRESS_FACTOR times as many rounds as in `make test`.
STRESS_FACTOR ?= 5
stress_run = EMULON_STRESS_FACTOR=$(STRESS_FACTOR) ctest --preset $(1) -L stress

stress: test
	$(call stress_run,release-stress)
	$(call stress_run,native)
	$(call stress_run,asan)
	$(call stress_run,tsan)
	$(call stress_run,win32)
	$(call stress_run,win64)

# Speed of the acquisition paths and of the panel's capture loop (not part of `make test`).
# Then the tool's formats beside an in-process read and sigrok-cli's demo
# driver, and Python's block captures beside the library calls they make.
BENCH_PACKAGES := libbenchmark-dev sigrok-cli python3-numpy
# The goal lines every program prints make one table at the end.
bench: native-deps
	@tools/require_packages.sh $(BENCH_PACKAGES)
	$(call workflow,bench)
	PYTHON=$(PYTHON) bench/run_benchmarks.sh build/bench

clean:
	rm -rf build
