console.log("Sketch is loaded");
