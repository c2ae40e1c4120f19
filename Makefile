# Velodikt – the two commands a newcomer needs:
#   make run    install what is missing, build, start Velodikt
#   make test   install what is missing, build, run every test with the services it needs
BUILD ?= build
JOBS ?= $(shell nproc)
# CI also runs every test under AddressSanitizer, UBSan and LeakSanitizer, and each fuzzer
# for FUZZ_SECONDS, from a second build made with clang.
SAN_BUILD ?= build-san
FUZZ_SECONDS ?= 30

.PHONY: all deps build compile run test install deb test-package clean build-sanitize test-sanitize fuzz check-format format bilder

all: build

# Running needs the build and runtime packages; testing everything.
deps:
	scripts/install-deps --runtime --dev

build: deps
	$(MAKE) compile

compile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run:
	scripts/install-deps --build --runtime
	$(MAKE) compile
	$(BUILD)/src/app/velodikt

# The desktop tests run once on X11 and, labelled by compositor, on a headless sway, KWin
# and mutter.
test: build
	scripts/start-test-services ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE wayland
	scripts/start-test-services --wayland=sway ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L sway
	scripts/start-test-services --wayland=kwin ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L kwin
	scripts/start-test-services --wayland=mutter ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L mutter

build-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_C_COMPILER=clang-19 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DVELODIKT_SANITIZE=ON -DVELODIKT_FUZZ=ON -DVELODIKT_BENCH=OFF
	cmake --build $(SAN_BUILD) -j $(JOBS)

test-sanitize: build-sanitize
	scripts/sanitized $(SAN_BUILD) scripts/start-test-services ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS) -LE wayland
	scripts/sanitized $(SAN_BUILD) scripts/start-test-services --wayland=sway ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS) -L sway
	scripts/sanitized $(SAN_BUILD) scripts/start-test-services --wayland=kwin ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS) -L kwin
	scripts/sanitized $(SAN_BUILD) scripts/start-test-services --wayland=mutter ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS) -L mutter

# The README's pictures in docs/, from a set-up user's state.
bilder: build
	VELODIKT_TEST_BILDER=$(CURDIR)/docs scripts/start-test-services $(BUILD)/tests/app/anleitungsbilder

# Every tracked C++ source as .clang-format wants it, with the formatter Debian ships.
CLANG_FORMAT ?= clang-format-14
check-format:
	git ls-files -z '*.cpp' '*.h' | xargs -0 $(CLANG_FORMAT) --dry-run --Werror

format:
	git ls-files -z '*.cpp' '*.h' | xargs -0 $(CLANG_FORMAT) -i

fuzz: build-sanitize
	scripts/fuzz $(FUZZ_SECONDS) $(SAN_BUILD)

install:
	scripts/install-deps --build --runtime
	$(MAKE) compile
	cmake --install $(BUILD) --prefix $(or $(PREFIX),$(HOME)/.local)

# The Debian package, from the install rules: $(BUILD)/velodikt_<version>_<arch>.deb
deb:
	scripts/install-deps --build
	$(MAKE) compile
	rm -f $(BUILD)/velodikt_*.deb
	cd $(BUILD) && cpack -G DEB

# Checks the package, installs it on this machine, runs the end-to-end test against the
# installed program and removes it again (needs root or sudo).
test-package: deb
	scripts/install-deps --dev
	scripts/check-package $(BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
