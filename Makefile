# Two commands for users: `make demo` and `make test`. Everything else is a helper of those.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
NATIVE_PACKAGES := cmake make g++ binutils libgtest-dev googletest
WINDOWS_PACKAGES := g++-mingw-w64-i686 g++-mingw-w64-x86-64 googletest wine wine64 wine32:i386
PYTHON_PACKAGES := python3 python3-numpy python3-pytest python3-venv python3-setuptools python3-wheel
# Debian's interpreter, which has Debian's numpy and pytest.
PYTHON := /usr/bin/python3

.PHONY: bench demo test native-deps windows-deps python-deps test-native test-asan test-tsan test-windows test-python clean

# $(1): a workflow of CMakePresets.json (configure, build and, for the suites, test).
workflow = CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) cmake --workflow --preset $(1)

demo: native-deps
	$(call workflow,demo)
	./build/release/examples/emulon_list_models
	./build/release/examples/emulon_demo_capture

test: test-native test-asan test-tsan test-windows test-python

native-deps:
	@tools/require_packages.sh $(NATIVE_PACKAGES)

windows-deps:
	@tools/require_packages.sh $(WINDOWS_PACKAGES)

python-deps:
	@tools/require_packages.sh $(PYTHON_PACKAGES)

test-native: native-deps
	$(call workflow,native)

test-asan: native-deps
	$(call workflow,asan)

test-tsan: native-deps
	$(call workflow,tsan)

# The Python package's suite, against the library of the native build.
test-python: native-deps python-deps
	cmake --preset native
	cmake --build --preset native -j $(JOBS) --target emulon
	cd python && EMULON_LIBRARY=$(CURDIR)/build/native/src/libEmulon.so $(PYTHON) -m pytest

# Wine runs the cross-built test programs (the test presets set its
# environment), in a prefix of its own inside build/.
test-windows: windows-deps build/wine/system.reg
	$(call workflow,win32)
	$(call workflow,win64)

# The first start of Wine creates the prefix, which takes a while; done once
# here, and waited for, so that no test pays for it.
WINE_ENV := WINEPREFIX=$(CURDIR)/build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
build/wine/system.reg: | windows-deps
	$(WINE_ENV) wineboot -i
	$(WINE_ENV) wineserver -w

# Speed of the acquisition paths (not part of `make test`).
bench: native-deps
	@tools/require_packages.sh libbenchmark-dev
	$(call workflow,bench)
	./build/bench/bench/emulon_bench

clean:
	rm -rf build
