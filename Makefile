# Two commands for users: `make demo` and `make test`. Everything else is a helper of those.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
NATIVE_PACKAGES := cmake make g++ binutils libgtest-dev googletest
WINDOWS_PACKAGES := g++-mingw-w64-i686 g++-mingw-w64-x86-64 googletest wine wine64 wine32:i386
PYTHON_PACKAGES := python3 python3-numpy python3-pytest python3-venv python3-setuptools python3-wheel mypy
# Debian's interpreter, which has Debian's numpy and pytest.
PYTHON := /usr/bin/python3

.PHONY: bench demo test native-deps windows-deps python-deps test-native test-asan test-tsan test-windows test-python clean

demo: native-deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DEMULON_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build/release -j $(JOBS) --target emulon_list_models emulon_demo_capture
	./build/release/examples/emulon_list_models
	./build/release/examples/emulon_demo_capture

test: test-native test-asan test-tsan test-windows test-python

native-deps:
	@tools/require_packages.sh $(NATIVE_PACKAGES)

windows-deps:
	@tools/require_packages.sh $(WINDOWS_PACKAGES)

python-deps:
	@tools/require_packages.sh $(PYTHON_PACKAGES)

# A variable, so that its comma does not split the arguments of $(call).
ASAN_FLAGS := -DEMULON_SANITIZE=address,undefined

# $(1): build directory, $(2): extra CMake flags
define native_configure
	cmake -S . -B $(1) -DCMAKE_BUILD_TYPE=Debug -DEMULON_WERROR=ON $(2) $(CMAKE_FLAGS)
endef

define native_suite
	$(call native_configure,$(1),$(2))
	cmake --build $(1) -j $(JOBS)
	ctest --test-dir $(1) --output-on-failure
endef

test-native: native-deps
	$(call native_suite,build/native,)

test-asan: native-deps
	$(call native_suite,build/asan,$(ASAN_FLAGS))

test-tsan: native-deps
	$(call native_suite,build/tsan,-DEMULON_SANITIZE=thread)

# The Python package's suite, against the library of the native build.
test-python: native-deps python-deps
	$(call native_configure,build/native,)
	cmake --build build/native -j $(JOBS) --target emulon
	cd python && EMULON_LIBRARY=$(CURDIR)/build/native/src/libEmulon.so $(PYTHON) -m pytest

# Wine runs the cross-built test programs, in a prefix of its own inside build/.
WINE_ENV := WINEPREFIX=$(CURDIR)/build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# $(1): build directory, $(2): target triple
define windows_suite
	cmake -S . -B $(1) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$(2).cmake -DCMAKE_BUILD_TYPE=Debug \
		-DEMULON_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(1) -j $(JOBS)
	$(WINE_ENV) ctest --test-dir $(1) --output-on-failure
endef

test-windows: windows-deps build/wine/system.reg
	$(call windows_suite,build/win32,i686-w64-mingw32)
	$(call windows_suite,build/win64,x86_64-w64-mingw32)

# The first start of Wine creates the prefix, which takes a while; done once
# here, and waited for, so that no test pays for it.
build/wine/system.reg: | windows-deps
	$(WINE_ENV) wineboot -i
	$(WINE_ENV) wineserver -w

# Speed of the acquisition paths (not part of `make test`).
bench: native-deps
	@tools/require_packages.sh libbenchmark-dev
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DEMULON_BUILD_TESTS=OFF -DEMULON_BUILD_BENCHMARKS=ON $(CMAKE_FLAGS)
	cmake --build build/bench -j $(JOBS) --target emulon_bench
	./build/bench/bench/emulon_bench

clean:
	rm -rf build
