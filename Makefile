# Velodikt – the two commands a newcomer needs:
#   make run    install what is missing, build, start Velodikt
#   make test   install what is missing, build, run every test with the services it needs
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build run test install clean

all: build

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/app/velodikt

test: build
	scripts/start-test-services ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(or $(PREFIX),$(HOME)/.local)

clean:
	rm -rf $(BUILD)
