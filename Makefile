# The two commands of the README.
.PHONY: demo test fuzz clean
demo:
	sh scripts/demo.sh
test:
	sh scripts/test.sh
fuzz:
	sh scripts/fuzz.sh $(FUZZ_SECONDS)
clean:
	rm -rf build build-asan build-win build-fuzz
