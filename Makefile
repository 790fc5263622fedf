# The two commands of the README.
.PHONY: demo test clean
demo:
	sh scripts/demo.sh
test:
	sh scripts/test.sh
clean:
	rm -rf build build-asan build-win
