// An error thrown and caught on every turn of a loop, and integer loops.
class Main {
    static function main() {
        var caught = 0;
        for (i in 0...5) {
            try {
                if (i % 2 == 0) {
                    throw "even " + i;
                }
                trace("odd " + i);
            } catch (e:String) {
                caught++;
            }
        }
        trace("caught " + caught);
        var total = 0;
        var i = 10;
        while (i > 0) {
            total += i;
            i -= 3;
        }
        trace("total " + total);
    }
}
